/*
 * Provides a 138 by 50 strip of caption buttons that act on nothing themselves. Each minimize,
 * maximize-toggle or close request becomes an asynchronous window manager call launched on this
 * widget.
 */
#include "shell/window_buttons.h"

#include "platform/window_manager.h"
#include "toolkit/caption_buttons.h"
#include "toolkit/coro.h"

#include <QHBoxLayout>

namespace {

QCoro::Task<> toggleMaximized()
{
    // The maximized state is asked for on each click, so the toggle follows the window manager's
    // report even after changes made outside these buttons.
    platform::WindowManager *manager = platform::WindowManager::instance();
    auto query = manager->isMaximized();
    const bool maximized = co_await std::move(query);
    if (maximized) {
        auto task = manager->unmaximize();
        co_await std::move(task);
    } else {
        auto task = manager->maximize();
        co_await std::move(task);
    }
}

} // namespace

WindowButtons::WindowButtons(QWidget *parent)
    : QWidget(parent)
{
    // The height of 50 matches the title bar's fixed height.
    setFixedSize(138, 50);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new toolkit::CaptionButtons(this);
    // The host's window manager owns the window; the buttons only report.
    buttons->setActsOnWindow(false);
    row->addWidget(buttons);
    connect(buttons, &toolkit::CaptionButtons::minimizeRequested, this,
            [this] { toolkit::launch(this, platform::WindowManager::instance()->minimize()); });
    connect(buttons, &toolkit::CaptionButtons::maximizeToggleRequested, this,
            [this] { toolkit::launch(this, toggleMaximized()); });
    connect(buttons, &toolkit::CaptionButtons::closeRequested, this,
            [this] { toolkit::launch(this, platform::WindowManager::instance()->close()); });
}
