#pragma once
// The UI engine's C interface. The host program imports it at load time, so it is plain C and
// any compiler can link against it. Everything here is called on the main thread (the thread that
// created the view controller) unless a function says otherwise.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#if defined(KIVORA_ENGINE_BUILDING)
#define KIVORA_ENGINE_EXPORT __declspec(dllexport)
#else
#define KIVORA_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define KIVORA_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KivoraEngine *KivoraEngineRef;
typedef struct KivoraViewController *KivoraViewControllerRef;
typedef struct KivoraView *KivoraViewRef;
typedef struct KivoraPluginRegistrar *KivoraPluginRegistrarRef;
typedef struct KivoraMessenger *KivoraMessengerRef;
typedef struct KivoraMessageResponse *KivoraMessageResponseRef;

// What the engine loads. Paths may be relative; they are resolved against the folder of the
// running program. Both '/' and '\' separate folders.
typedef struct {
    const wchar_t *assets_path;
    const wchar_t *icu_data_path;
    const wchar_t *app_library_path;
    // Name of the application's entry; NULL or "" runs the default entry "main".
    const char *entrypoint;
    // UTF-8 arguments handed to the entry, in order; empty texts are kept.
    int entrypoint_argc;
    const char **entrypoint_argv;
} KivoraEngineProperties;

// Creates the engine and its view controller. Never returns NULL; when the engine or the view
// could not be created (missing application library, no entry), the getters below return NULL
// and the reason is on the log. The controller owns the engine and the view.
KIVORA_ENGINE_EXPORT KivoraViewControllerRef
KivoraViewControllerCreate(const KivoraEngineProperties *properties, int width, int height);
KIVORA_ENGINE_EXPORT void KivoraViewControllerDestroy(KivoraViewControllerRef controller);
KIVORA_ENGINE_EXPORT KivoraEngineRef KivoraViewControllerGetEngine(KivoraViewControllerRef controller);
KIVORA_ENGINE_EXPORT KivoraViewRef KivoraViewControllerGetView(KivoraViewControllerRef controller);
// Produces a frame even when the application has not asked for one.
KIVORA_ENGINE_EXPORT void KivoraViewControllerForceRedraw(KivoraViewControllerRef controller);
// Offers a top-level window message to the engine and its plug-ins first. Returns 1 and sets
// *result when the message was handled (its result is final), else 0. Systems without window
// messages always answer 0.
KIVORA_ENGINE_EXPORT int KivoraViewControllerHandleTopLevelWindowMessage(
    KivoraViewControllerRef controller, void *window, unsigned int message, uintptr_t wparam,
    intptr_t lparam, intptr_t *result);

// The view's native window (HWND on Windows, the window id elsewhere).
KIVORA_ENGINE_EXPORT uintptr_t KivoraViewGetNativeWindow(KivoraViewRef view);

KIVORA_ENGINE_EXPORT void KivoraEngineReloadSystemFonts(KivoraEngineRef engine);
// One-shot: runs on the main thread once the next frame has been drawn. A later call replaces a
// callback that has not run yet.
KIVORA_ENGINE_EXPORT void KivoraEngineSetNextFrameCallback(KivoraEngineRef engine,
                                                           void (*callback)(void *user_data),
                                                           void *user_data);
// One registrar per plug-in name; the engine owns it.
KIVORA_ENGINE_EXPORT KivoraPluginRegistrarRef
KivoraEngineGetPluginRegistrar(KivoraEngineRef engine, const char *plugin_name);

KIVORA_ENGINE_EXPORT KivoraMessengerRef
KivoraPluginRegistrarGetMessenger(KivoraPluginRegistrarRef registrar);
KIVORA_ENGINE_EXPORT KivoraViewRef KivoraPluginRegistrarGetView(KivoraPluginRegistrarRef registrar);

// Dots per inch of a monitor (an HMONITOR on Windows, a screen elsewhere; NULL is the primary
// one): 96 at 100 %.
KIVORA_ENGINE_EXPORT unsigned int KivoraGetDpiForMonitor(void *monitor);
// Points the engine's own output at the process's current standard streams again, after the
// host reopened them on a new console.
KIVORA_ENGINE_EXPORT void KivoraResyncOutputStreams(void);

// Messages on named channels. A messenger is one end: what it sends reaches the handlers set on
// the other end (host plug-ins on one side, the application on the other). Every message is a
// byte copy; the receiver owns what it decodes.
typedef void (*KivoraBinaryReply)(const uint8_t *data, size_t size, void *user_data);
typedef void (*KivoraMessageCallback)(KivoraMessengerRef messenger, const char *channel,
                                      const uint8_t *data, size_t size,
                                      KivoraMessageResponseRef response, void *user_data);

// Sends a message; the reply (possibly empty: no handler, or "not implemented") reaches `reply`
// later on the main thread. Safe to call from any thread. Returns 0 when the engine is gone.
KIVORA_ENGINE_EXPORT int KivoraMessengerSend(KivoraMessengerRef messenger, const char *channel,
                                             const uint8_t *data, size_t size,
                                             KivoraBinaryReply reply, void *user_data);
// Answers a received message exactly once; safe to call from any thread.
KIVORA_ENGINE_EXPORT void KivoraMessengerSendResponse(KivoraMessengerRef messenger,
                                                      KivoraMessageResponseRef response,
                                                      const uint8_t *data, size_t size);
// Sets (or, with a NULL callback, removes) the handler of a channel on this end.
KIVORA_ENGINE_EXPORT void KivoraMessengerSetCallback(KivoraMessengerRef messenger,
                                                     const char *channel,
                                                     KivoraMessageCallback callback,
                                                     void *user_data);

// --- Between the engine and the application library -------------------------------------------
// The application library exports two functions, both called on the main thread at the first
// turn of the event loop after the view controller was created:
//   void kivora_app_register_plugins(KivoraAppContextRef context);   (first)
//   void kivora_app_<entrypoint>(KivoraAppContextRef context, int argc, const char **argv);
// where <entrypoint> is the project's entry name, "main" by default.
typedef struct KivoraAppContext *KivoraAppContextRef;

KIVORA_ENGINE_EXPORT KivoraMessengerRef KivoraAppContextGetMessenger(KivoraAppContextRef context);
// The QWidget the application draws into (a void pointer, so that this header stays plain C).
KIVORA_ENGINE_EXPORT void *KivoraAppContextGetRootWidget(KivoraAppContextRef context);
// The resolved asset folder, UTF-8.
KIVORA_ENGINE_EXPORT const char *KivoraAppContextGetAssetsPath(KivoraAppContextRef context);

#ifdef __cplusplus
}
#endif
