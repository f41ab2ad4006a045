#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <QCoro/QCoroTask>

namespace platform {

class ScreenRetriever;

enum class TitleBarStyle { Normal, Hidden };

// The application's client of the host's window-manager plug-in (channel
// "kivora/window_manager"; the wire format is documented with the plug-in). Sizes are logical
// pixels (96 DPI units). Every call is a task that fails with PlatformException when the host
// refuses it or has no window-manager plug-in. Main thread only.
//
// Listeners: a close request of the window (its caption's close button, the system's close
// command, or close() below) while the prevent-close setting is on does not close the window;
// it arrives here as closeRequested(), once per request. With prevent-close off the window
// closes, which ends the host. Connect to closeRequested() to handle the close.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/window_manager";

    // The process-wide client over the engine's messenger (platform::AppContext); created at its
    // first call, owned by this class and never destroyed.
    static WindowManager *instance();

    // A client over `messenger` (tests). It takes the channel's incoming calls over from any
    // earlier client on the same messenger.
    explicit WindowManager(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~WindowManager() override;

    QCoro::Task<void> ensureInitialized();
    // Ends once the host's window has been shown for the first time (at once when it has).
    QCoro::Task<void> waitUntilReadyToShow();

    QCoro::Task<QSizeF> getSize();
    QCoro::Task<void> setSize(QSizeF size);
    // The frame's outer rectangle, and its top-left corner.
    QCoro::Task<QRectF> getBounds();
    QCoro::Task<void> setPosition(QPointF position);
    // Centres the window in the visible part of its own display (the one under the centre of
    // its frame, else the one it overlaps most; the primary display when it is on none),
    // through the host's screen retriever.
    QCoro::Task<void> center();
    // Hidden removes the system title bar; windowButtonVisibility keeps the caption buttons
    // (minimise, maximise, close) available to the application's own title bar.
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility = true);
    QCoro::Task<void> setMinimumSize(QSizeF size);
    QCoro::Task<void> setResizable(bool resizable);

    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> focus();
    QCoro::Task<bool> isVisible();

    QCoro::Task<void> setPreventClose(bool preventClose);
    QCoro::Task<bool> isPreventClose();
    QCoro::Task<void> setSkipTaskbar(bool skipTaskbar);
    QCoro::Task<void> setAlwaysOnTop(bool alwaysOnTop);

    QCoro::Task<bool> isMinimized();
    QCoro::Task<void> restore();
    QCoro::Task<void> minimize();
    QCoro::Task<void> maximize();
    QCoro::Task<void> unmaximize();
    QCoro::Task<bool> isMaximized();

    // A close request, answered like the caption's close button: with prevent-close on it only
    // reaches closeRequested().
    QCoro::Task<void> close();
    // Destroys the window whatever the prevent-close setting; the host's message loop ends.
    QCoro::Task<void> destroy();
    // Moves the window with the pointer while its button is held (for a title bar's drag area;
    // call it from the press).
    QCoro::Task<void> startDragging();

Q_SIGNALS:
    // The window's close request while prevent-close is on.
    void closeRequested();

private:
    QCoro::Task<void> _callVoid(std::string method, engine::EncodableValue arguments = {});
    QCoro::Task<bool> _callBool(std::string method);

    engine::MethodChannel _channel;
    ScreenRetriever *_screens; // owned (child)
};

} // namespace platform
