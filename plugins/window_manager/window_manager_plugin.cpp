/*
 * Serves the window-manager channel by acting on the top-level window that holds the engine's
 * view, found afresh by _window at each call. _window and _watchHandle install this object as
 * event filter on both that QWidget and its native QWindow, which is re-created when flags change.
 * eventFilter then answers waiting waitUntilReadyToShow calls on Show, turns a close into an
 * onEvent message while prevent-close is on, and for a frameless resizable window sets resize
 * cursors near the edges and starts system resizes. Close and destroy answer before acting, since
 * closing may end the host.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace plugins {

namespace {

// Closes `window` on a later turn of `context`'s loop, so the call that asked for it is answered
// first (closing may end the host, and with it the channel).
void closeLater(QObject *context, QWidget *window)
{
    // The QPointer lets the queued call notice a window deleted in the meantime and do nothing.
    QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
        context,
        [target] {
            if (target)
                target->close();
        },
        Qt::QueuedConnection);
}

// Takes a minimised window out of its minimised state, keeping a maximised or full-screen one
// so: showing or raising alone leaves it an icon, which without a taskbar is a lost window.
void unminimize(QWidget *window)
{
    const Qt::WindowStates state = window->windowState();
    if (!(state & Qt::WindowMinimized))
        return;
    // Example: Minimized|Maximized becomes Maximized|Active, so the window returns maximised
    // rather than at its normal size.
    window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowActive);
}

// Accepts a finite double or any integer, converted to double; NaN, infinities, other types and a
// missing key give nothing, which callers report as invalid_argument.
std::optional<double> number(const engine::EncodableValue &arguments, const char *key)
{
    const engine::EncodableValue *value = arguments.find(key);
    if (!value)
        return std::nullopt;
    if (const double *d = value->getIf<double>())
        return std::isfinite(*d) ? std::optional<double>(*d) : std::nullopt;
    if (value->isInteger())
        return double(value->toInt64());
    return std::nullopt;
}

std::optional<bool> flag(const engine::EncodableValue &arguments, const char *key)
{
    const engine::EncodableValue *value = arguments.find(key);
    const bool *b = value ? value->getIf<bool>() : nullptr;
    // Only a real boolean counts; 0, 1 or a string give nothing.
    return b ? std::optional<bool>(*b) : std::nullopt;
}

// A width or height as Qt takes it: rounded, at least 0, at most Qt's largest widget size.
int extent(double value)
{
    // Example: -3.4 becomes 0 and 799.5 rounds to 800.
    return int(std::lround(std::clamp(value, 0.0, double(QWIDGETSIZE_MAX))));
}

int coordinate(double value)
{
    // Clamped to plus or minus one million before rounding so a huge number cannot overflow int;
    // 12.6 becomes 13.
    return int(std::lround(std::clamp(value, -1e6, 1e6)));
}

Qt::CursorShape resizeCursor(Qt::Edges edges)
{
    // Called only with non-empty edges; a single edge gives a horizontal or vertical arrow.
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        // Top-left and bottom-right share the falling diagonal; the other two corners take the
        // rising one.
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

WindowManagerPlugin::WindowManagerPlugin(engine::BinaryMessenger messenger, QWidget *view,
                                         QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
    , _view(view)
{
    QPointer<WindowManagerPlugin> self(this);
    _channel.setMethodCallHandler(
        [self](const engine::MethodCall &call, engine::MethodResult result) {
            if (self)
                self->_handle(call, std::move(result));
        });
}

WindowManagerPlugin::~WindowManagerPlugin()
{
    // The QPointer fields read null for windows already destroyed, so only live ones lose the
    // filter.
    _channel.setMethodCallHandler({});
    if (_watched)
        _watched->removeEventFilter(this);
    if (_watchedHandle)
        _watchedHandle->removeEventFilter(this);
}

QWidget *WindowManagerPlugin::_window()
{
    // Once the view is gone every call but ensureInitialized answers no_window.
    if (!_view)
        return nullptr;
    QWidget *window = _view->window();
    // The filter moves when the view is put into another top-level window, so one window is
    // watched at a time.
    if (window != _watched) {
        if (_watched)
            _watched->removeEventFilter(this);
        _watched = window;
        window->installEventFilter(this);
    }
    // Checked every time because the native window can be replaced while the widget stays the
    // same.
    _watchHandle();
    return window;
}

void WindowManagerPlugin::_watchHandle()
{
    // A widget not yet shown may have no native window, which leaves nothing to watch for now.
    QWindow *handle = _watched ? _watched->windowHandle() : nullptr;
    if (handle == _watchedHandle)
        return;
    if (_watchedHandle)
        _watchedHandle->removeEventFilter(this);
    _watchedHandle = handle;
    // A new native window starts with its own cursor, so the edge cursor set on the old one no
    // longer applies.
    _edgeCursor = false;
    if (handle)
        handle->installEventFilter(this);
}

Qt::Edges WindowManagerPlugin::_resizeEdges(const QPointF &position) const
{
    // Example: with kResizeBorder 6 and an 800-wide window, x 3 gives the left edge, x 796 the
    // right and x 400 none; a fixed-size window, with equal minimum and maximum, gives none at
    // all.
    if (!_watched || !_resizable || !_watched->windowFlags().testFlag(Qt::FramelessWindowHint) ||
        (_watched->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) ||
        _watched->minimumSize() == _watched->maximumSize())
        return {};
    Qt::Edges edges;
    // Left is tested before right, so in a window narrower than twice the border the left edge
    // wins; top beats bottom likewise.
    if (position.x() < kResizeBorder)
        edges |= Qt::LeftEdge;
    else if (position.x() >= _watched->width() - kResizeBorder)
        edges |= Qt::RightEdge;
    if (position.y() < kResizeBorder)
        edges |= Qt::TopEdge;
    else if (position.y() >= _watched->height() - kResizeBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowManagerPlugin::_handlePointer(QMouseEvent *event)
{
    const Qt::Edges edges = _resizeEdges(event->position());
    // Only moves with no button held change the cursor, so a drag keeps its cursor; moves are
    // never consumed.
    if (event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton) {
        if (edges) {
            _watchedHandle->setCursor(resizeCursor(edges));
            _edgeCursor = true;
        } else if (_edgeCursor) {
            // Back to the cursor of the widget under the pointer.
            QWidget *under = _watched->childAt(event->position().toPoint());
            _watchedHandle->setCursor((under ? under : _watched.data())->cursor());
            _edgeCursor = false;
        }
        return false;
    }
    // A left press on an edge is consumed only if the system accepted the resize; otherwise it
    // goes on to the window.
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton && edges)
        return _watchedHandle->startSystemResize(edges);
    return false;
}

bool WindowManagerPlugin::eventFilter(QObject *watched, QEvent *event)
{
    // Pointer events come from the native window; show, close and native-window changes come from
    // the widget.
    if (_watchedHandle && watched == _watchedHandle) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
            return _handlePointer(static_cast<QMouseEvent *>(event));
        return false;
    }
    if (watched != _watched)
        return false;
    // A new native window, as after _setFlag, is picked up so the edge handling follows it.
    if (event->type() == QEvent::WinIdChange) {
        _watchHandle();
    } else if (event->type() == QEvent::Show) {
        _watchHandle();
        _answerReadyToShow();
    } else if (event->type() == QEvent::Close && _preventClose && !_destroying) {
        // The window stays as it is; the application decides (normally: hide to the tray).
        event->ignore();
        // The close is refused and reported; destroy sets _destroying first, so its close passes
        // through.
        _channel.invokeMethod("onEvent", engine::EncodableMap{{"eventName", "close"}});
        return true;
    }
    return false;
}

void WindowManagerPlugin::_answerReadyToShow()
{
    // The list is emptied before any answer goes out, so each waiting call is answered once.
    std::vector<engine::MethodResult> waiting = std::move(_waitingForShow);
    _waitingForShow.clear();
    for (engine::MethodResult &result : waiting)
        result.success();
}

void WindowManagerPlugin::_setFlag(QWidget *window, Qt::WindowType type, bool on)
{
    // A request that changes nothing returns early, which avoids re-creating the native window.
    if (window->windowFlags().testFlag(type) == on)
        return;
    // Changing the flags re-creates the native window hidden; a shown window is shown again in
    // the state it had.
    const bool visible = window->isVisible();
    const Qt::WindowStates state = window->windowState();
    window->setWindowFlag(type, on);
    if (visible) {
        window->setWindowState(state);
        window->show();
    }
}

void WindowManagerPlugin::_handle(const engine::MethodCall &call, engine::MethodResult result)
{
    const std::string &method = call.method;
    const engine::EncodableValue &args = call.arguments;
    // Lets each check answer the error and leave in one return statement.
    auto invalid = [&result](const char *what) { result.error("invalid_argument", what); };

    if (method == "ensureInitialized") {
        // Only starts watching the window; succeeds even when there is none.
        _window();
        result.success();
        return;
    }
    QWidget *window = _window();
    if (!window) {
        result.error("no_window", "The host has no window");
        return;
    }

    if (method == "waitUntilReadyToShow") {
        // A hidden window parks the result until its Show event; a window never shown leaves the
        // call waiting.
        if (window->isVisible())
            result.success();
        else
            _waitingForShow.push_back(std::move(result));
    } else if (method == "getSize") {
        result.success(engine::EncodableMap{{"width", double(window->width())},
                                            {"height", double(window->height())}});
    } else if (method == "setSize") {
        auto width = number(args, "width");
        auto height = number(args, "height");
        if (!width || !height)
            return invalid("setSize needs a numeric width and height");
        window->resize(extent(*width), extent(*height));
        result.success();
    } else if (method == "getBounds") {
        // The outer frame including system decorations, unlike getSize, which gives the inner
        // widget size.
        const QRect frame = window->frameGeometry();
        result.success(engine::EncodableMap{{"x", double(frame.x())},
                                            {"y", double(frame.y())},
                                            {"width", double(frame.width())},
                                            {"height", double(frame.height())}});
    } else if (method == "setPosition") {
        auto x = number(args, "x");
        auto y = number(args, "y");
        if (!x || !y)
            return invalid("setPosition needs a numeric x and y");
        // Qt's move places the frame's top-left corner, matching the position getBounds reports.
        window->move(coordinate(*x), coordinate(*y));
        result.success();
    } else if (method == "setTitleBarStyle") {
        const engine::EncodableValue *style = args.find("titleBarStyle");
        const std::string *text = style ? style->getIf<std::string>() : nullptr;
        if (!text || (*text != "hidden" && *text != "normal"))
            return invalid("titleBarStyle must be \"normal\" or \"hidden\"");
        // Qt draws no caption buttons in a frameless window, so windowButtonVisibility leaves
        // them to the application's own title bar either way.
        _setFlag(window, Qt::FramelessWindowHint, *text == "hidden");
        result.success();
    } else if (method == "setMinimumSize") {
        auto width = number(args, "width");
        auto height = number(args, "height");
        if (!width || !height)
            return invalid("setMinimumSize needs a numeric width and height");
        // Kept so setResizable(true) can bring it back after a fixed size replaced it.
        _minimumSize = QSize(extent(*width), extent(*height));
        window->setMinimumSize(_minimumSize);
        result.success();
    } else if (method == "setResizable") {
        auto resizable = flag(args, "isResizable");
        if (!resizable)
            return invalid("isResizable must be a boolean");
        _resizable = *resizable;
        if (*resizable) {
            window->setMinimumSize(_minimumSize);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            // Pinning the current size makes minimum equal maximum, which _resizeEdges also reads
            // as not resizable.
            window->setFixedSize(window->size());
        }
        result.success();
    } else if (method == "show") {
        unminimize(window);
        window->show();
        window->raise();
        result.success();
    } else if (method == "hide") {
        window->hide();
        result.success();
    } else if (method == "focus") {
        unminimize(window);
        window->raise();
        window->activateWindow();
        result.success();
    } else if (method == "isVisible") {
        result.success(window->isVisible());
    } else if (method == "setPreventClose") {
        auto prevent = flag(args, "isPreventClose");
        if (!prevent)
            return invalid("isPreventClose must be a boolean");
        _preventClose = *prevent;
        // A window hidden instead of closed must not end the program as the last window; the
        // end is then the application's destroy, which quits through the host's window.
        QGuiApplication::setQuitOnLastWindowClosed(!_preventClose);
        result.success();
    } else if (method == "isPreventClose") {
        result.success(_preventClose);
    } else if (method == "setSkipTaskbar") {
        auto skip = flag(args, "isSkipTaskbar");
        if (!skip)
            return invalid("isSkipTaskbar must be a boolean");
        // A tool window is what X11 and Wayland desktops leave out of the taskbar.
        _setFlag(window, Qt::Tool, *skip);
        result.success();
    } else if (method == "setAlwaysOnTop") {
        auto onTop = flag(args, "isAlwaysOnTop");
        if (!onTop)
            return invalid("isAlwaysOnTop must be a boolean");
        _setFlag(window, Qt::WindowStaysOnTopHint, *onTop);
        if (*onTop)
            window->raise();
        result.success();
    } else if (method == "isMinimized") {
        result.success(window->isMinimized());
    } else if (method == "isMaximized") {
        result.success(window->isMaximized());
    } else if (method == "restore") {
        // A minimised window loses only that state, so a maximised one comes back maximised; a
        // window that is not minimised is taken out of maximised.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        else
            window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        window->show();
        result.success();
    } else if (method == "minimize") {
        window->showMinimized();
        result.success();
    } else if (method == "maximize") {
        window->showMaximized();
        result.success();
    } else if (method == "unmaximize") {
        // A window that is not maximised is left as it is.
        if (window->isMaximized())
            window->showNormal();
        result.success();
    } else if (method == "close") {
        // Answered first: closing may end the host, and with it this channel.
        result.success();
        closeLater(this, window);
    } else if (method == "destroy") {
        result.success();
        // Set before the queued close so eventFilter lets that close through even with
        // prevent-close on; it is never cleared.
        _destroying = true;
        closeLater(this, window);
    } else if (method == "startDragging") {
        // With no native window yet nothing moves, and the call still succeeds.
        if (QWindow *handle = window->windowHandle())
            handle->startSystemMove();
        result.success();
    } else {
        result.notImplemented();
    }
}

} // namespace plugins

void WindowManagerPluginRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // The view is also the source of the window; a null view gives a plug-in that answers
    // no_window and lives until the application ends.
    auto *view = reinterpret_cast<QWidget *>(
        KivoraViewGetNativeWindow(KivoraPluginRegistrarGetView(registrar)));
    auto *plugin = new plugins::WindowManagerPlugin(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)), view,
        QCoreApplication::instance());
    // The plug-in lives as long as its engine, whose view goes with it.
    if (view)
        QObject::connect(view, &QObject::destroyed, plugin, &QObject::deleteLater);
}
