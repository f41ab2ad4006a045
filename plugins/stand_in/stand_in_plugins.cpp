// Registration functions of the plug-ins that are not built yet. They take their registrar and
// answer nothing, so every call on their channels is "not implemented" until the real plug-in
// replaces the function here.

#include "plugins/plugin_registrations.h"

void WebViewSignInPluginRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
void SerialPortLoaderPluginRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
void SecureStoragePluginRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
void PermissionsPluginRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
