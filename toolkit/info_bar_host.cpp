/*
 * Manages a per-window overlay of transient InfoBars. display goes through of and find to reach
 * the window's host, which is identified only by its object name among the window's direct
 * children, or creates it. add then stacks a new bar in a vertical layout and schedules its
 * removal. The host is not placed by any parent layout: relayout sets its geometry by hand to the
 * stack's height, centred near the window's bottom edge. An event filter on the window redoes that
 * on resize and raises the layer when children are added, and remove hides the host once the last
 * bar is gone.
 */
#include "toolkit/info_bar_host.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace toolkit {

namespace {
constexpr int kMaxWidth = 720;
constexpr int kMargin = 24;
const char *const kHostName = "toolkitInfoBarHost";
} // namespace

QPointer<InfoBar> InfoBarHost::display(QWidget *context, InfoSeverity severity,
                                       const QString &title, const QString &message,
                                       std::chrono::milliseconds duration, bool closable)
{
    // A hidden context yields no bar and creates no host.
    if (!context || !context->isVisible()) {
        return nullptr;
    }
    return of(context)->add(severity, title, message, duration, closable);
}

InfoBarHost *InfoBarHost::find(QWidget *window)
{
    if (!window) {
        return nullptr;
    }
    // The object name set in the constructor is the only marker used, and only direct children of
    // the window are searched.
    return window->findChild<InfoBarHost *>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly);
}

InfoBarHost *InfoBarHost::of(QWidget *widget)
{
    if (!widget) {
        return nullptr;
    }
    // Every widget inside the same top-level window resolves to the same window, and so to one
    // shared host.
    QWidget *window = widget->window();
    if (InfoBarHost *host = find(window)) {
        return host;
    }
    return new InfoBarHost(window);
}

InfoBarHost::InfoBarHost(QWidget *window)
    : QWidget(window)
    , _stack(new QVBoxLayout(this))
{
    setObjectName(QLatin1String(kHostName));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->setSpacing(8);
    // With no constraint, the layout never resizes the host itself; relayout is what sets its
    // geometry.
    _stack->setSizeConstraint(QLayout::SetNoConstraint);
    // Watching the window is what lets eventFilter follow resizes and newly added children.
    window->installEventFilter(this);
    hide();
}

QList<InfoBar *> InfoBarHost::bars() const
{
    QList<InfoBar *> list;
    for (int i = 0; i < _stack->count(); ++i) {
        if (auto *bar = qobject_cast<InfoBar *>(_stack->itemAt(i)->widget())) {
            list.append(bar);
        }
    }
    return list;
}

InfoBar *InfoBarHost::add(InfoSeverity severity, const QString &title, const QString &message,
                          std::chrono::milliseconds duration, bool closable)
{
    auto *bar = new InfoBar(severity, title, message, this);
    bar->setClosable(closable);
    _stack->addWidget(bar);
    // A layout would only show it on the next turn, and lay it out as hidden until then.
    bar->show();
    // Both the close button and the timer may fire for the same bar; remove ignores a bar no
    // longer in the stack. The timer's context is the bar, so it is dropped if the bar is deleted
    // first.
    connect(bar, &InfoBar::closeRequested, this, [this, bar] { remove(bar); });
    if (duration.count() > 0) {
        QTimer::singleShot(duration, bar, [this, bar] { remove(bar); });
    }
    // The host must be visible for eventFilter to relayout on later window resizes.
    show();
    relayout();
    raiseLayer();
    return bar;
}

void InfoBarHost::remove(InfoBar *bar)
{
    if (_stack->indexOf(bar) < 0) {
        return;
    }
    _stack->removeWidget(bar);
    bar->hide();
    // Deferred: the request may come from the bar's own close button.
    bar->deleteLater();
    // When the last bar goes, the host is hidden rather than deleted, so find returns it again
    // next time.
    if (_stack->count() == 0) {
        hide();
    } else {
        relayout();
    }
}

void InfoBarHost::raiseLayer()
{
    raise();
}

void InfoBarHost::relayout()
{
    QWidget *window = parentWidget();
    if (!window) {
        return;
    }
    // Clamps the width between 120 and 720 pixels. For example, a 1200-pixel window gives min(720,
    // 1152) = 720, a 500-pixel window gives 452, and a 150-pixel one gives 120.
    const int width = qMax(120, qMin(kMaxWidth, window->width() - 2 * kMargin));
    // activate applies pending changes first, so a bar just added counts in the height.
    _stack->activate();
    const int height = _stack->hasHeightForWidth() ? _stack->heightForWidth(width)
                                                   : _stack->sizeHint().height();
    // Centres the host horizontally with its bottom 24 pixels above the window's bottom. For
    // example, a 1000 by 700 window with a 60-pixel stack gives x 140 and y 616.
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}

bool InfoBarHost::eventFilter(QObject *watched, QEvent *event)
{
    // While no bar is shown, resizes are ignored; add runs relayout itself when the host appears
    // again.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        relayout();
    }
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // A page or overlay added later must not cover the bars.
        QTimer::singleShot(0, this, &InfoBarHost::raiseLayer);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace toolkit
