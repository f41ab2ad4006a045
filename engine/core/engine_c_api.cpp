// The C interface over the engine's classes. Handles are the objects' own addresses.

#include "engine/core/engine.h"
#include "engine/core/engine_view.h"
#include "engine/core/messenger_hub.h"
#include "engine/core/view_controller.h"
#include "engine/kivora_engine.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <iostream>

using engine::Engine;
using engine::EngineView;
using engine::MessengerHub;
using engine::ViewController;

namespace {
// Handles are the objects' addresses; these casts do no checking of their own.
ViewController *asController(KivoraViewControllerRef ref)
{
    return reinterpret_cast<ViewController *>(ref);
}
Engine *asEngine(KivoraEngineRef ref)
{
    return reinterpret_cast<Engine *>(ref);
}
Engine *asEngine(KivoraAppContextRef ref)
{
    return reinterpret_cast<Engine *>(ref);
}
} // namespace

extern "C" {

KivoraViewControllerRef KivoraViewControllerCreate(const KivoraEngineProperties *properties,
                                                   int width, int height)
{
    // With null properties the library path is empty, Engine::create returns nullptr, and the
    // controller exists without an engine or view.
    KivoraEngineProperties empty{};
    return reinterpret_cast<KivoraViewControllerRef>(
        new ViewController(properties ? *properties : empty, width, height));
}

void KivoraViewControllerDestroy(KivoraViewControllerRef controller)
{
    // Deleting a null handle does nothing.
    delete asController(controller);
}

KivoraEngineRef KivoraViewControllerGetEngine(KivoraViewControllerRef controller)
{
    return controller ? reinterpret_cast<KivoraEngineRef>(asController(controller)->engine())
                      : nullptr;
}

KivoraViewRef KivoraViewControllerGetView(KivoraViewControllerRef controller)
{
    return controller ? reinterpret_cast<KivoraViewRef>(asController(controller)->view())
                      : nullptr;
}

void KivoraViewControllerForceRedraw(KivoraViewControllerRef controller)
{
    if (controller)
        asController(controller)->forceRedraw();
}

// Always answers 0 and leaves the result pointer untouched.
int KivoraViewControllerHandleTopLevelWindowMessage(KivoraViewControllerRef, void *, unsigned int,
                                                    uintptr_t, intptr_t, intptr_t *)
{
    // No plug-in takes top-level window messages on this system: Qt delivers the window's events
    // to the widgets directly.
    return 0;
}

uintptr_t KivoraViewGetNativeWindow(KivoraViewRef view)
{
    // On Windows this is the view's HWND. Where the host's window is itself a Qt window, the host
    // attaches the view widget directly, so the handle is the widget's address.
    return reinterpret_cast<uintptr_t>(reinterpret_cast<EngineView *>(view));
}

void KivoraEngineReloadSystemFonts(KivoraEngineRef engine)
{
    if (engine)
        asEngine(engine)->reloadSystemFonts();
}

void KivoraEngineSetNextFrameCallback(KivoraEngineRef engine, void (*callback)(void *),
                                      void *userData)
{
    if (engine)
        asEngine(engine)->setNextFrameCallback(callback, userData);
}

KivoraPluginRegistrarRef KivoraEngineGetPluginRegistrar(KivoraEngineRef engine,
                                                        const char *pluginName)
{
    return engine ? asEngine(engine)->registrar(pluginName) : nullptr;
}

KivoraMessengerRef KivoraPluginRegistrarGetMessenger(KivoraPluginRegistrarRef registrar)
{
    // Plug-ins get the Host end and the application gets the App end; a message sent on one end
    // reaches the handlers registered on the other.
    return registrar ? registrar->engine->hub().end(MessengerHub::Host) : nullptr;
}

KivoraViewRef KivoraPluginRegistrarGetView(KivoraPluginRegistrarRef registrar)
{
    return registrar ? reinterpret_cast<KivoraViewRef>(registrar->engine->view()) : nullptr;
}

unsigned int KivoraGetDpiForMonitor(void *monitor)
{
    // Falls back to 96 when there is no GUI application or no screen. Otherwise, for example, 96
    // logical dots per inch at a pixel ratio of 1.5 gives 144.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 96;
    // A non-null monitor must be a QScreen pointer.
    QScreen *screen = monitor ? static_cast<QScreen *>(monitor) : QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return unsigned(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
}

void KivoraResyncOutputStreams(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Flushes the C streams, turns stream synchronisation back on and clears the error flags of
    // cout and cerr, so later writes through them are not dropped.
    std::ios_base::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

int KivoraMessengerSend(KivoraMessengerRef messenger, const char *channel, const uint8_t *data,
                        size_t size, KivoraBinaryReply reply, void *userData)
{
    // isLive checks the handle under the hub's mutex, so a handle whose hub is gone returns 0
    // instead of being dereferenced.
    if (!channel || !MessengerHub::isLive(messenger))
        return 0;
    // The bytes are copied into the QByteArray here, so the caller may free its buffer on return.
    // Returning 1 means only that the message was queued; with no handler, the reply later gets
    // null and 0.
    messenger->hub->send(messenger->side, channel,
                         QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), reply,
                         userData);
    return 1;
}

void KivoraMessengerSendResponse(KivoraMessengerRef messenger, KivoraMessageResponseRef response,
                                 const uint8_t *data, size_t size)
{
    if (!MessengerHub::isLive(messenger))
        return;
    // The response handle is an id issued by the hub; a handle that is unknown or already answered
    // is only logged.
    messenger->hub->sendResponse(response,
                                 QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
}

void KivoraMessengerSetCallback(KivoraMessengerRef messenger, const char *channel,
                                KivoraMessageCallback callback, void *userData)
{
    if (!channel || !MessengerHub::isLive(messenger))
        return;
    // A null callback removes the channel's handler.
    messenger->hub->setCallback(messenger->side, channel, callback, userData);
}

KivoraMessengerRef KivoraAppContextGetMessenger(KivoraAppContextRef context)
{
    // The App end, the counterpart of the Host end handed to plug-ins.
    return context ? asEngine(context)->hub().end(MessengerHub::App) : nullptr;
}

void *KivoraAppContextGetRootWidget(KivoraAppContextRef context)
{
    // Null once the view has been deleted, because the engine holds it through a QPointer.
    return context ? static_cast<QWidget *>(asEngine(context)->view()) : nullptr;
}

const char *KivoraAppContextGetAssetsPath(KivoraAppContextRef context)
{
    // An empty string for a null context; otherwise the pointer stays valid while the engine
    // lives.
    return context ? asEngine(context)->assetsPath().constData() : "";
}

} // extern "C"
