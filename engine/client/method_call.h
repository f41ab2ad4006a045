#pragma once

#include "engine/client/encodable_value.h"

#include <optional>
#include <string>

namespace engine {

// One call on a method channel: a method name and its arguments.
struct MethodCall
{
    std::string method;
    EncodableValue arguments;
};

// The answer to a call: a result, an error, or "not implemented" (the channel or the method has
// no handler).
struct MethodResponse
{
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    EncodableValue result;
    std::string errorCode;
    std::optional<std::string> errorMessage;
    EncodableValue errorDetails;

    static MethodResponse success(EncodableValue value = {})
    {
        MethodResponse r;
        r.kind = Kind::Success;
        r.result = std::move(value);
        return r;
    }
    static MethodResponse error(std::string code, std::optional<std::string> message = {},
                                EncodableValue details = {})
    {
        MethodResponse r;
        r.kind = Kind::Error;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        r.errorDetails = std::move(details);
        return r;
    }
    static MethodResponse notImplemented() { return {}; }
};

} // namespace engine
