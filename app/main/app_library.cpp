// The two functions the engine calls in the application library.

#include "engine/kivora_engine.h"
#include "main/main.h"
#include "main/plugin_registrant.h"
#include "platform/app_context.h"

// Exported with C linkage and default visibility so the engine can find both entry points by their
// unmangled names.
#define KIVORA_APP_EXPORT extern "C" __attribute__((visibility("default")))

KIVORA_APP_EXPORT void kivora_app_register_plugins(KivoraAppContextRef context)
{
    platform::AppContext::initialize(context);
    PluginRegistrant::registerAll();
}

KIVORA_APP_EXPORT void kivora_app_main(KivoraAppContextRef, int argc, const char **argv)
{
    QStringList arguments;
    // Each argument is decoded as UTF-8, and argv[0] is kept too.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    kivoraMain(arguments);
}
