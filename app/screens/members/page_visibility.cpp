/*
 * Classifies a page as Shown, Background or Hidden from its own visibility and its top-level
 * window's, and emits stateChanged only when that class changes. One event filter sits on the page
 * and, through _watchWindow, on whichever window holds it now. Show, hide, window-state and parent
 * events schedule a re-read for the next event-loop turn, and _update compares that result with
 * the cached _state.
 */
#include "screens/members/page_visibility.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

PageVisibility::PageVisibility(QWidget *page)
    : QObject(page), _page(page), _state(stateOf(page))
{
    _page->installEventFilter(this);
    _watchWindow();
}

PageVisibility::State PageVisibility::stateOf(const QWidget *page)
{
    const QWidget *window = page->window();
    // A page that is itself the window skips this test, so hiding it gives Background, not Hidden.
    if (window != page && !page->isVisibleTo(window))
        return State::Hidden;
    if (!window->isVisible() || window->isMinimized())
        return State::Background;
    return State::Shown;
}

void PageVisibility::_watchWindow()
{
    QWidget *window = _page->window();
    if (window == _window)
        return;
    if (_window && _window != _page)
        _window->removeEventFilter(this);
    _window = window;
    if (window != _page)
        window->installEventFilter(this);
}

bool PageVisibility::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
        if (watched == _page && event->type() == QEvent::ParentChange)
            _watchWindow();
        // The widgets' flags settle after the event: read them on the next turn.
        QTimer::singleShot(0, this, [this] {
            _watchWindow();
            _update();
        });
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PageVisibility::_update()
{
    const State state = stateOf(_page);
    if (state == _state)
        return;
    _state = state;
    Q_EMIT stateChanged(state);
}
