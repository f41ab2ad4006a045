// The three backend bridges are compiled into the Windows host. Until the backend client kit
// builds for Windows these registrations take their registrar and answer nothing, so every call
// on the bridges' channels is "not implemented". A build with the real bridges passes their
// sources in KIVORA_BACKEND_BRIDGE_SOURCES instead of this file.

#include "plugins/plugin_registrations.h"

void BackendDocumentStoreBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
void BackendAuthBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
void BackendCoreBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef) {}
