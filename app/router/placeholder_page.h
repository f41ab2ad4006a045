#pragma once

#include <QWidget>

class QLabel;

// Stands in for a screen that is not built yet: the screen's name, centred. The route's
// parameters, when any, are shown below it so that navigation can be followed.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &screenName, const QString &details = {},
                             QWidget *parent = nullptr);

    QString screenName() const { return _screenName; }

private:
    QString _screenName;
};
