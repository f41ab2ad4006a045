/*
 * Sends the plug-in's "initialize" call over a channel made for that one call; the overload
 * without arguments uses the application context's messenger.
 */
#include "platform/window_effects.h"

#include "platform/app_context.h"
#include "platform/channel_call.h"

namespace platform {

QCoro::Task<void> WindowEffects::initialize(engine::BinaryMessenger messenger)
{
    const engine::MethodChannel channel(messenger, kChannel);
    auto call = callPlugin(channel, "initialize");
    co_await std::move(call);
}

QCoro::Task<void> WindowEffects::initialize()
{
    auto task = initialize(AppContext::instance().messenger());
    co_await std::move(task);
}

} // namespace platform
