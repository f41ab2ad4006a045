/*
 * Sends the backend options to the host's core channel and, only when the host confirms, reads the
 * sign-in state into Auth. The overload without parameters takes the build's options and the
 * engine's messenger.
 */
#include "platform/auth/backend_core.h"

#include "engine/client/method_channel.h"
#include "kivora_build_config.h"
#include "platform/app_context.h"
#include "platform/auth/auth.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/pending_call.h"

namespace platform {

BackendOptions BackendOptions::builtIn()
{
    using namespace kivora::config;
    // fromStdString reads each setting as UTF-8.
    auto value = [](const BuildSetting &setting) { return QString::fromStdString(setting.value()); };
    // The order follows the struct's fields, from apiKey to measurementId.
    return {value(backend_api_key),        value(backend_app_id),
            value(backend_sender_id),      value(backend_project_id),
            value(backend_auth_domain),    value(backend_storage_bucket),
            value(backend_measurement_id)};
}

QCoro::Task<void> BackendCore::initializeApp(const BackendOptions &options,
                                             engine::BinaryMessenger messenger, Auth *auth)
{
    engine::MethodChannel channel(messenger, "kivora/backend_core");
    engine::EncodableValue arguments = engine::EncodableMap{
        {"apiKey", options.apiKey.toStdString()},
        {"appId", options.appId.toStdString()},
        {"messagingSenderId", options.messagingSenderId.toStdString()},
        {"projectId", options.projectId.toStdString()},
        {"authDomain", options.authDomain.toStdString()},
        {"storageBucket", options.storageBucket.toStdString()},
        {"measurementId", options.measurementId.toStdString()},
    };
    const engine::MethodResponse response =
        co_await PendingCall::invoke(channel, "initializeApp", std::move(arguments));
    // A failed initialisation throws before Auth is touched, so its state stays as it was.
    if (response.kind != engine::MethodResponse::Kind::Success)
        throw BackendException::fromResponse(response, QStringLiteral("core"));
    // With a null `auth` the process-wide instance is used, which creates it on first use.
    co_await (auth ? auth : Auth::instance())->initialize();
}

QCoro::Task<void> BackendCore::initializeApp()
{
    const BackendOptions options = BackendOptions::builtIn();
    co_await initializeApp(options, AppContext::instance().messenger(), nullptr);
}

} // namespace platform
