#pragma once

#include <QObject>
#include <QString>

// The text of one input, held apart from the control that edits it, so that a dialog keeps and
// reads the value while the controls are rebuilt. Controls bound to it follow it both ways.
class TextController : public QObject
{
    Q_OBJECT
public:
    explicit TextController(QString text = QString(), QObject *parent = nullptr);

    const QString &text() const { return _text; }
    // Notifies only on a change.
    void setText(const QString &text);

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString _text;
};
