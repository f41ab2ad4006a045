/*
 * Wraps the host's window-manager plug-in: each public call becomes one method-channel call,
 * through _callVoid, _callBool or a direct callPlugin whose answer map is decoded here. The same
 * channel carries the host's "onEvent" calls back, which the constructor's handler turns into
 * closeRequested. center is the one composite call: it reads the window's bounds, asks the owned
 * ScreenRetriever for the displays, picks one and sends setPosition. The QPointer checks between
 * its awaits end it early when the client is destroyed while it waited.
 */
#include "platform/window_manager.h"

#include "platform/app_context.h"
#include "platform/channel_call.h"
#include "platform/screen_retriever.h"

#include <QPointer>

#include <cmath>
#include <optional>

namespace platform {

namespace {

// The {"width", "height"} map shared by setSize and setMinimumSize.
engine::EncodableValue sizeValue(QSizeF size)
{
    return engine::EncodableMap{{"width", size.width()}, {"height", size.height()}};
}

// The window's own display: the one under the centre of its frame, else the one it overlaps
// most; none when it overlaps none.
std::optional<Display> displayOf(const QRectF &bounds, const QList<Display> &displays)
{
    // bestArea starts at 0 and needs a strictly larger overlap, so a display that only touches the
    // frame (zero area) is never chosen, and on equal overlaps the earlier display in the list is
    // kept.
    std::optional<Display> best;
    double bestArea = 0;
    for (const Display &display : displays) {
        const QRectF area(display.visiblePosition, display.size);
        // The first display holding the frame's centre is returned at once, even over a larger
        // overlap recorded earlier in the loop.
        if (area.contains(bounds.center()))
            return display;
        const QRectF overlap = area.intersected(bounds);
        // Example: a frame from x 1700 with width 600 has its centre at 2000, outside a 1920-wide
        // display at 0; the overlap is 220 wide, so that display becomes best.
        if (overlap.width() * overlap.height() > bestArea) {
            bestArea = overlap.width() * overlap.height();
            best = display;
        }
    }
    return best;
}

} // namespace

WindowManager *WindowManager::instance()
{
    // Built once, at the first call, over the application context's messenger, and never deleted.
    static WindowManager *client = new WindowManager(AppContext::instance().messenger());
    return client;
}

WindowManager::WindowManager(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
    , _screens(new ScreenRetriever(messenger, this))
{
    // The host calls back on the same channel: "onEvent" {"eventName": "close"}.
    QPointer<WindowManager> self(this);
    // The handler captures a QPointer instead of this, so a call that arrives after the client is
    // gone answers notImplemented rather than touching the destroyed object.
    _channel.setMethodCallHandler(
        [self](const engine::MethodCall &call, engine::MethodResult result) {
            if (!self || call.method != "onEvent") {
                result.notImplemented();
                return;
            }
            const engine::EncodableValue *name = call.arguments.find("eventName");
            const std::string *text = name ? name->getIf<std::string>() : nullptr;
            // Any "onEvent" is answered with success, even one with a missing, non-text or unknown
            // eventName; only "close" emits, and the host has its reply before the signal's slots
            // run.
            result.success();
            if (text && *text == "close")
                Q_EMIT self->closeRequested();
        });
}

WindowManager::~WindowManager()
{
    // Removes the handler so later host calls on this channel no longer reach the lambda above.
    _channel.setMethodCallHandler({});
}

// Method name and arguments are taken by value, so they live in the coroutine's frame and stay
// valid after the caller returns.
QCoro::Task<void> WindowManager::_callVoid(std::string method, engine::EncodableValue arguments)
{
    auto call = callPlugin(_channel, std::move(method), std::move(arguments));
    co_await std::move(call);
}

QCoro::Task<bool> WindowManager::_callBool(std::string method)
{
    auto call = callPlugin(_channel, std::move(method));
    const engine::EncodableValue value = co_await std::move(call);
    co_return boolValue(value);
}

// These wrappers return _callVoid's task directly instead of awaiting it; the method name and
// arguments are already owned by that task.
QCoro::Task<void> WindowManager::ensureInitialized()
{
    return _callVoid("ensureInitialized");
}

QCoro::Task<void> WindowManager::waitUntilReadyToShow()
{
    return _callVoid("waitUntilReadyToShow");
}

QCoro::Task<QSizeF> WindowManager::getSize()
{
    auto call = callPlugin(_channel, "getSize");
    const engine::EncodableValue value = co_await std::move(call);
    // The answer is a map; its "width" and "height" entries become the size.
    co_return QSizeF(numberValue(value.find("width")), numberValue(value.find("height")));
}

QCoro::Task<QRectF> WindowManager::getBounds()
{
    auto call = callPlugin(_channel, "getBounds");
    const engine::EncodableValue value = co_await std::move(call);
    // x and y are the frame's top-left corner, the same corner setPosition takes.
    co_return QRectF(numberValue(value.find("x")), numberValue(value.find("y")),
                     numberValue(value.find("width")), numberValue(value.find("height")));
}

QCoro::Task<void> WindowManager::setPosition(QPointF position)
{
    return _callVoid("setPosition", engine::EncodableMap{{"x", position.x()}, {"y", position.y()}});
}

QCoro::Task<void> WindowManager::setSize(QSizeF size)
{
    return _callVoid("setSize", sizeValue(size));
}

QCoro::Task<void> WindowManager::center()
{
    // Taken before the first await: each await may resume after the client is deleted, and the
    // checks below end the task there, before _screens is used.
    QPointer<WindowManager> self(this);
    auto boundsCall = getBounds();
    const QRectF bounds = co_await std::move(boundsCall);
    if (!self)
        co_return;
    auto displaysCall = _screens->getAllDisplays();
    const QList<Display> displays = co_await std::move(displaysCall);
    if (!self)
        co_return;
    // When the frame overlaps no display, the primary display is asked for instead.
    std::optional<Display> target = displayOf(bounds, displays);
    if (!target) {
        auto primaryCall = _screens->getPrimaryDisplay();
        target = co_await std::move(primaryCall);
        if (!self)
            co_return;
    }
    const QRectF area = target->visibleRect();
    // Example: a visible area at x 0 and width 1920 with an 800-wide window gives x = (1920 - 800)
    // / 2 = 560; an area starting at y 40 and 1000 high with a 600-high window gives y = 40 + 200
    // = 240.
    const QPointF position(area.x() + (area.width() - bounds.width()) / 2,
                           area.y() + (area.height() - bounds.height()) / 2);
    // Rounded to whole logical pixels: a 801-wide window on that area gives 559.5, and std::round
    // makes it 560.
    auto moveCall = setPosition(QPointF(std::round(position.x()), std::round(position.y())));
    co_await std::move(moveCall);
}

QCoro::Task<void> WindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility)
{
    // Only Hidden maps to "hidden"; Normal sends "normal".
    return _callVoid("setTitleBarStyle",
                     engine::EncodableMap{
                         {"titleBarStyle", style == TitleBarStyle::Hidden ? "hidden" : "normal"},
                         {"windowButtonVisibility", windowButtonVisibility}});
}

QCoro::Task<void> WindowManager::setMinimumSize(QSizeF size)
{
    return _callVoid("setMinimumSize", sizeValue(size));
}

QCoro::Task<void> WindowManager::setResizable(bool resizable)
{
    return _callVoid("setResizable", engine::EncodableMap{{"isResizable", resizable}});
}

QCoro::Task<void> WindowManager::show()
{
    return _callVoid("show");
}

QCoro::Task<void> WindowManager::hide()
{
    return _callVoid("hide");
}

QCoro::Task<void> WindowManager::focus()
{
    return _callVoid("focus");
}

QCoro::Task<bool> WindowManager::isVisible()
{
    return _callBool("isVisible");
}

QCoro::Task<void> WindowManager::setPreventClose(bool preventClose)
{
    // The wire keys carry an "is" prefix (isPreventClose here, like isResizable, isSkipTaskbar and
    // isAlwaysOnTop) that the parameter names lack.
    return _callVoid("setPreventClose", engine::EncodableMap{{"isPreventClose", preventClose}});
}

QCoro::Task<bool> WindowManager::isPreventClose()
{
    return _callBool("isPreventClose");
}

QCoro::Task<void> WindowManager::setSkipTaskbar(bool skipTaskbar)
{
    return _callVoid("setSkipTaskbar", engine::EncodableMap{{"isSkipTaskbar", skipTaskbar}});
}

QCoro::Task<void> WindowManager::setAlwaysOnTop(bool alwaysOnTop)
{
    return _callVoid("setAlwaysOnTop", engine::EncodableMap{{"isAlwaysOnTop", alwaysOnTop}});
}

QCoro::Task<bool> WindowManager::isMinimized()
{
    return _callBool("isMinimized");
}

QCoro::Task<void> WindowManager::restore()
{
    return _callVoid("restore");
}

QCoro::Task<void> WindowManager::minimize()
{
    return _callVoid("minimize");
}

QCoro::Task<void> WindowManager::maximize()
{
    return _callVoid("maximize");
}

QCoro::Task<void> WindowManager::unmaximize()
{
    return _callVoid("unmaximize");
}

QCoro::Task<bool> WindowManager::isMaximized()
{
    return _callBool("isMaximized");
}

QCoro::Task<void> WindowManager::close()
{
    // With prevent-close on, the host calls back "onEvent" with eventName "close", which the
    // constructor's handler turns into closeRequested.
    return _callVoid("close");
}

QCoro::Task<void> WindowManager::destroy()
{
    return _callVoid("destroy");
}

QCoro::Task<void> WindowManager::startDragging()
{
    return _callVoid("startDragging");
}

} // namespace platform
