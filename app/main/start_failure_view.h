#pragma once

#include "l10n/app_locale.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace toolkit {
class Button;
}
class QLabel;

// What the window shows when the start-up fails before the root runs: "Kivora could not start",
// the failure's own text, and a button that closes the window (which ends the program; the
// window's close is not prevented before the root runs). Texts in the language chosen at start.
// Made by runMain in the engine's view, which owns it. Main thread only.
class StartFailureView : public QWidget
{
    Q_OBJECT

public:
    StartFailureView(const AppLocale &language, const QString &failure, QWidget *parent = nullptr);

    QString title() const;
    QString failure() const;
    toolkit::Button *closeButton() const { return _close; }

private:
    // Closes the host's window through the window manager, or directly when it is unreachable.
    static QCoro::Task<void> closeWindow(QPointer<QWidget> self);

    QLabel *_title;
    QLabel *_failure;
    toolkit::Button *_close;
};
