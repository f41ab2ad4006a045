#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QCoro/QCoroTask>

namespace platform {

// The application's client of the host's window translucency-effects plug-in (channel
// "kivora/window_effects"). The application initialises it and applies no effect.
class WindowEffects
{
public:
    static constexpr const char *kChannel = "kivora/window_effects";

    // Fails with PlatformException when the host has no such plug-in.
    static QCoro::Task<void> initialize(engine::BinaryMessenger messenger);
    // Over the engine's messenger.
    static QCoro::Task<void> initialize();
};

} // namespace platform
