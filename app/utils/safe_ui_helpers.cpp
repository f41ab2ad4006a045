/*
 * Shows a transient info bar over a widget's window, but only while that widget still exists and
 * is visible. The widget is checked once when the call is made and again when the task queued
 * through toolkit::microtask runs, using a QPointer guard that becomes null if the widget is
 * destroyed in between. When the bar host throws or returns no bar, the failure is logged and
 * showFallbackDialog opens a dismissible dialog instead, provided the widget is still shown.
 */
#include "utils/safe_ui_helpers.h"

#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace {

// A null guard (widget destroyed) and a hidden widget both count as not shown, so each check below
// covers both cases.
bool isShown(const QPointer<QWidget> &context)
{
    return context && context->isVisible();
}

} // namespace

void SafeUIHelpers::safeDisplayInfoBar(QWidget *context, const QString &message,
                                       toolkit::InfoSeverity severity, const QString &title,
                                       std::chrono::milliseconds duration)
{
    const QPointer<QWidget> guard(context);
    if (!isShown(guard))
        return;
    // The lambda captures the QPointer, not the raw pointer, so the recheck sees a destroyed
    // context as null rather than as a dangling address.
    toolkit::microtask(context, [guard, message, severity, title, duration] {
        if (!isShown(guard))
            return;
        try {
            const QPointer<toolkit::InfoBar> bar = toolkit::InfoBarHost::display(
                guard, severity, title, message, duration, /*closable=*/true);
            // A null bar is turned into an exception so that both ways of failing share the catch
            // block and its fallback.
            if (!bar)
                throw std::runtime_error("the info bar was not shown");
        } catch (const std::exception &e) {
            qWarning().noquote() << "SafeUIHelpers: showing the info bar failed:" << e.what();
            if (isShown(guard))
                showFallbackDialog(guard, message, severity, title);
        }
    });
}

void SafeUIHelpers::showFallbackDialog(QWidget *context, const QString &message,
                                       toolkit::InfoSeverity severity, const QString &title)
{
    const QColor color = toolkit::InfoBar::severityColor(severity);
    auto *titleLine = new QWidget;
    auto *row = new QHBoxLayout(titleLine);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new QLabel(titleLine);
    icon->setPixmap(toolkit::Icon::pixmap(toolkit::InfoBar::severityIcon(severity), 20, color,
                                          titleLine->devicePixelRatioF()));
    auto *text = new QLabel(title, titleLine);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    // The colour goes into both the palette and a style sheet (as #AARRGGBB hex), so the title is
    // tinted whichever of the two the label's styling follows.
    text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    row->addWidget(icon);
    row->addWidget(text, 1);

    auto *dialog = new toolkit::ContentDialog;
    dialog->setTitleWidget(titleLine);
    dialog->setContentText(message);
    dialog->setMaximumDialogWidth(368);
    dialog->setDismissible(true);
    dialog->addButton(QStringLiteral("OK"), QVariant());
    dialog->open(context);
}
