// An application library without an entry: the engine must refuse it.
#include "engine/kivora_engine.h"

extern "C" __attribute__((visibility("default"))) void
kivora_app_register_plugins(KivoraAppContextRef)
{
}
