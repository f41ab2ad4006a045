#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace plugins {

// The window manager of the host's top-level window: the window that holds the engine's view
// (view->window(), looked up at every call, since the view is put into it after the plug-ins
// are registered). Sizes and positions are Qt's device-independent pixels, the units the
// application draws in. Owned by the QCoreApplication; main thread.
//
// Channel "kivora/window_manager", standard method codec. Application to host:
//   ensureInitialized -> null
//   waitUntilReadyToShow -> null, answered once the window has been shown (at once if it is)
//   getSize -> {width, height}                    setSize {width, height} -> null
//   getBounds -> {x, y, width, height}            setPosition {x, y} -> null
//       (the frame's outer rectangle; the position is its top-left corner)
//   setTitleBarStyle {titleBarStyle: "normal" | "hidden", windowButtonVisibility: bool} -> null
//       "hidden" removes the system frame; the application draws its own caption buttons, and
//       a resizable window is resized from its edges (a press within kResizeBorder pixels of an
//       edge starts a system resize) since no system frame is left to do it
//   setMinimumSize {width, height} -> null        setResizable {isResizable} -> null
//   show | hide | focus -> null (show and focus also undo a minimise)   isVisible -> bool
//   setPreventClose {isPreventClose} -> null      isPreventClose -> bool
//   setSkipTaskbar {isSkipTaskbar} -> null        setAlwaysOnTop {isAlwaysOnTop} -> null
//   isMinimized | isMaximized -> bool
//   restore | minimize | maximize | unmaximize -> null
//   close -> null: a close request, as from the caption's close button
//   destroy -> null: closes the window whatever prevent-close says; the host then ends
//   startDragging -> null: a system move with the pointer (nothing where the system has none)
// Width and height are numbers (integer or double). A missing or mistyped argument answers the
// error "invalid_argument"; a call while the host has no window answers "no_window".
// Host to application, on the same channel:
//   onEvent {eventName: "close"}: a close request while prevent-close is on; the window stays.
class WindowManagerPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/window_manager";
    // How far from an edge of a frameless window a press resizes it (logical pixels).
    static constexpr int kResizeBorder = 6;

    // view: the engine's view (not owned); the plug-in goes quiet when it is gone.
    WindowManagerPlugin(engine::BinaryMessenger messenger, QWidget *view,
                        QObject *parent = nullptr);
    ~WindowManagerPlugin() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _handle(const engine::MethodCall &call, engine::MethodResult result);
    // The top-level window of the view, watched for close and show events; null without one.
    QWidget *_window();
    void _setFlag(QWidget *window, Qt::WindowType flag, bool on);
    void _answerReadyToShow();
    // Watches the native window of _watched (it is re-created when the flags change) for the
    // pointer near its edges.
    void _watchHandle();
    // The edges under `position` (window coordinates) where a press resizes the window: none
    // unless it is frameless, resizable and neither maximised nor full screen.
    Qt::Edges _resizeEdges(const QPointF &position) const;
    bool _handlePointer(QMouseEvent *event);

    engine::MethodChannel _channel;
    QPointer<QWidget> _view;
    QPointer<QWidget> _watched;
    QPointer<QWindow> _watchedHandle;
    std::vector<engine::MethodResult> _waitingForShow;
    QSize _minimumSize;
    bool _preventClose = false;
    bool _destroying = false;
    bool _resizable = true;
    bool _edgeCursor = false; // the resize cursor is shown
};

} // namespace plugins
