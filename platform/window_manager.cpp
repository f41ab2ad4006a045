#include "platform/window_manager.h"

#include "platform/app_context.h"
#include "platform/firestore/pending_call.h"
#include "platform/platform_exception.h"

#include <QPointer>

namespace platform {

namespace {

engine::EncodableValue sizeValue(QSizeF size)
{
    return engine::EncodableMap{{"width", size.width()}, {"height", size.height()}};
}

double number(const engine::EncodableValue *value)
{
    if (!value)
        return 0;
    if (const double *d = value->getIf<double>())
        return *d;
    return double(value->toInt64());
}

} // namespace

WindowManager *WindowManager::instance()
{
    static WindowManager *client = new WindowManager(AppContext::instance().messenger());
    return client;
}

WindowManager::WindowManager(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _messenger(messenger)
    , _channel(messenger, kChannel)
{
    // The host calls back on the same channel: "onEvent" {"eventName": "close"}.
    QPointer<WindowManager> self(this);
    _channel.setMethodCallHandler(
        [self](const engine::MethodCall &call, engine::MethodResult result) {
            if (!self || call.method != "onEvent") {
                result.notImplemented();
                return;
            }
            const engine::EncodableValue *name = call.arguments.find("eventName");
            const std::string *text = name ? name->getIf<std::string>() : nullptr;
            result.success();
            if (text && *text == "close")
                Q_EMIT self->closeRequested();
        });
}

WindowManager::~WindowManager()
{
    _channel.setMethodCallHandler({});
}

QCoro::Task<engine::EncodableValue> WindowManager::_call(std::string method,
                                                         engine::EncodableValue arguments)
{
    auto pending = PendingCall::invoke(_channel, method, std::move(arguments));
    const engine::MethodResponse response = co_await std::move(pending);
    if (response.kind != engine::MethodResponse::Kind::Success)
        throw PlatformException::fromResponse(response, kChannel, method);
    co_return response.result;
}

QCoro::Task<void> WindowManager::_callVoid(std::string method, engine::EncodableValue arguments)
{
    auto task = _call(std::move(method), std::move(arguments));
    co_await std::move(task);
}

QCoro::Task<bool> WindowManager::_callBool(std::string method)
{
    auto task = _call(std::move(method));
    const engine::EncodableValue value = co_await std::move(task);
    const bool *flag = value.getIf<bool>();
    co_return flag &&*flag;
}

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
    auto task = _call("getSize");
    const engine::EncodableValue value = co_await std::move(task);
    co_return QSizeF(number(value.find("width")), number(value.find("height")));
}

QCoro::Task<void> WindowManager::setSize(QSizeF size)
{
    return _callVoid("setSize", sizeValue(size));
}

QCoro::Task<void> WindowManager::center()
{
    return _callVoid("center");
}

QCoro::Task<void> WindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility)
{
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
