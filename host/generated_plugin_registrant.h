#pragma once

#include "engine/kivora_engine.h"

// Registers the twelve native plug-ins with the engine, in their fixed order.
void RegisterAllPlugins(KivoraEngineRef engine);
