#pragma once

#include "backend/backend_error.h"
#include "engine/client/method_channel.h"

namespace plugins {

// How the backend bridges answer failures: code = the service's status, the message, and the
// details {"service", "code", "reason"} from which the application rebuilds the failure.
class BackendErrorReply
{
public:
    static void send(engine::MethodResult &result, const backend::BackendError &error);
    static engine::EncodableValue details(const backend::BackendError &error);
    // A bad call from the application: INVALID_ARGUMENT with `message`.
    static backend::BackendError invalidArgument(backend::BackendError::Service service,
                                                 const std::string &message);
    static backend::BackendError noApp(backend::BackendError::Service service);
};

} // namespace plugins
