/*
 * Registers each native plug-in with the engine. For each name it fetches the engine's registrar
 * and passes it to that plug-in's registration function, in a fixed order.
 */
#include "host/generated_plugin_registrant.h"

#include "plugins/plugin_registrations.h"

namespace {
void registerWith(KivoraEngineRef engine, const char *name,
                  void (*registerPlugin)(KivoraPluginRegistrarRef))
{
    // The engine keeps one registrar per name and owns it, so each plug-in needs a distinct name,
    // and the registration function must not free the registrar.
    registerPlugin(KivoraEngineGetPluginRegistrar(engine, name));
}
} // namespace

void RegisterAllPlugins(KivoraEngineRef engine)
{
    // The hosts call this synchronously while the window is created, before the event loop runs.
    // The application's entry runs at the first turn of that loop, so every plug-in's channel
    // handlers are already set when it starts.
    registerWith(engine, "BackendDocumentStoreBridge", BackendDocumentStoreBridgeRegisterWithRegistrar);
    registerWith(engine, "WebViewSignInPlugin", WebViewSignInPluginRegisterWithRegistrar);
    registerWith(engine, "BackendAuthBridge", BackendAuthBridgeRegisterWithRegistrar);
    registerWith(engine, "BackendCoreBridge", BackendCoreBridgeRegisterWithRegistrar);
    registerWith(engine, "WindowEffectsPlugin", WindowEffectsPluginRegisterWithRegistrar);
    registerWith(engine, "SerialPortLoaderPlugin", SerialPortLoaderPluginRegisterWithRegistrar);
    registerWith(engine, "SecureStoragePlugin", SecureStoragePluginRegisterWithRegistrar);
    registerWith(engine, "PermissionsPlugin", PermissionsPluginRegisterWithRegistrar);
    registerWith(engine, "ScreenRetrieverPlugin", ScreenRetrieverPluginRegisterWithRegistrar);
    registerWith(engine, "SystemTrayPlugin", SystemTrayPluginRegisterWithRegistrar);
    registerWith(engine, "UrlLauncherPlugin", UrlLauncherPluginRegisterWithRegistrar);
    registerWith(engine, "WindowManagerPlugin", WindowManagerPluginRegisterWithRegistrar);
}
