#pragma once

#include "engine/client/encodable_value.h"
#include "engine/client/method_channel.h"

#include <QCoro/QCoroTask>

#include <string>

namespace platform {

// One call on a host plug-in's channel: the result, or PlatformException for an error answer
// or a channel nobody answers. `channel` is used before the first suspension only, so it may
// be a member of an object that goes away during the call.
QCoro::Task<engine::EncodableValue> callPlugin(const engine::MethodChannel &channel,
                                               std::string method,
                                               engine::EncodableValue arguments = {});

// Reading answers: a number of either width (0 when absent or not a number), a flag (false
// when absent or not a boolean).
double numberValue(const engine::EncodableValue *value);
bool boolValue(const engine::EncodableValue &value);

} // namespace platform
