// One stand-in plug-in library; compiled once per plug-in with KIVORA_STAND_IN_PLUGIN set to the
// plug-in's name. Its registration function records that it ran and asks the engine for the
// messenger of the registrar it got, so the log shows which registrar reached which library.

#include "plugins/plugin_registrations.h"
#include "tests/windows_host/test_engine/test_engine_control.h"

#include <string>

#define KIVORA_CONCAT_INNER(a, b) a##b
#define KIVORA_CONCAT(a, b) KIVORA_CONCAT_INNER(a, b)
#define KIVORA_TEXT_INNER(a) #a
#define KIVORA_TEXT(a) KIVORA_TEXT_INNER(a)

__declspec(dllexport) void KIVORA_CONCAT(KIVORA_STAND_IN_PLUGIN, RegisterWithRegistrar)(
    KivoraPluginRegistrarRef registrar) {
    KivoraTestEngineRecord((std::string("plugin ") + KIVORA_TEXT(KIVORA_STAND_IN_PLUGIN)).c_str());
    KivoraPluginRegistrarGetMessenger(registrar);
}
