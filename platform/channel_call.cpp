/*
 * Wraps one plug-in channel call as a coroutine and reads numbers and flags out of the answers.
 */
#include "platform/channel_call.h"

#include "platform/firestore/pending_call.h"
#include "platform/platform_exception.h"

namespace platform {

QCoro::Task<engine::EncodableValue> callPlugin(const engine::MethodChannel &channel,
                                               std::string method, engine::EncodableValue arguments)
{
    // Copied before suspending, because the channel may be gone when the call resumes; the error
    // message needs it.
    const std::string channelName = channel.name();
    // The call is started before the first co_await, so the channel is read only while it is
    // surely alive.
    auto pending = PendingCall::invoke(channel, method, std::move(arguments));
    const engine::MethodResponse response = co_await std::move(pending);
    if (response.kind != engine::MethodResponse::Kind::Success)
        throw PlatformException::fromResponse(response, channelName, method);
    co_return response.result;
}

double numberValue(const engine::EncodableValue *value)
{
    if (!value)
        return 0;
    // A double is returned as it is; any other value goes through toInt64.
    if (const double *d = value->getIf<double>())
        return *d;
    return double(value->toInt64());
}

bool boolValue(const engine::EncodableValue &value)
{
    const bool *flag = value.getIf<bool>();
    return flag && *flag;
}

} // namespace platform
