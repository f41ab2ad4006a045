#pragma once

#include "toolkit/icon.h"

#include <QFrame>

class QLabel;

namespace toolkit {

class Button;

enum class InfoSeverity { Info, Warning, Error, Success };

// A Fluent info bar: severity icon and tint, a bold title, a message and an optional close
// button. Used inline in a layout as it is, or shown over a whole window by InfoBarHost.
class InfoBar : public QFrame
{
    Q_OBJECT
public:
    InfoBar(InfoSeverity severity, const QString &title, const QString &message,
            QWidget *parent = nullptr);

    InfoSeverity severity() const { return _severity; }
    QString title() const { return _titleText; }
    QString message() const { return _messageText; }

    void setSeverity(InfoSeverity severity);
    void setTitle(const QString &title);
    void setMessage(const QString &message);

    // The close button emits closeRequested(); an inline bar's owner decides what to do, a bar
    // of InfoBarHost goes away.
    void setClosable(bool closable);
    bool isClosable() const;

    // The fixed colour of a severity (info: the theme's text colour) and its icon, for callers
    // that show a severity elsewhere, e.g. in a dialog title.
    static QColor severityColor(InfoSeverity severity);
    static IconKind severityIcon(InfoSeverity severity);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    InfoSeverity _severity;
    QString _titleText;
    QString _messageText;
    QLabel *_icon;
    QLabel *_text;
    Button *_close;
};

} // namespace toolkit
