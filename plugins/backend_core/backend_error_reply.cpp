/*
 * Turns BackendError values into method-channel error replies: the reply's code is the error's
 * status, its message is the error's message, and its details carry service, code and reason so
 * the application can rebuild the failure. invalidArgument and noApp build the two failures the
 * bridges raise on their own.
 */
#include "plugins/backend_core/backend_error_reply.h"

namespace plugins {

engine::EncodableValue BackendErrorReply::details(const backend::BackendError &error)
{
    return engine::EncodableMap{
        {"service", backend::BackendError::serviceName(error.service()).toStdString()},
        {"code", error.code().toStdString()},
        {"reason", error.reason().toStdString()},
    };
}

void BackendErrorReply::send(engine::MethodResult &result, const backend::BackendError &error)
{
    result.error(error.status().toStdString(), error.message().toStdString(), details(error));
}

backend::BackendError BackendErrorReply::invalidArgument(backend::BackendError::Service service,
                                                         const std::string &message)
{
    // No reason is given, so only the code and the message identify this failure.
    return backend::BackendError(service, QStringLiteral("INVALID_ARGUMENT"),
                                 QString::fromStdString(message));
}

backend::BackendError BackendErrorReply::noApp(backend::BackendError::Service service)
{
    // The NO_APP reason lets the application tell this FAILED_PRECONDITION apart from other
    // precondition failures such as DUPLICATE_APP.
    return backend::BackendError(service, QStringLiteral("FAILED_PRECONDITION"),
                                 QStringLiteral("The backend has not been initialised; "
                                                "initialise the default app first."),
                                 QStringLiteral("NO_APP"));
}

} // namespace plugins
