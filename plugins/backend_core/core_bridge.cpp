/*
 * Answers the single "initializeApp" call. It fills BackendOptions from the call's text arguments
 * through kFields, a table pairing wire keys with member pointers, requires a project id, lets the
 * options resolve their emulator hosts, makes the default app and echoes the app's options back.
 * Reading and echoing both walk that table, so adding an option takes one row.
 */
#include "plugins/backend_core/core_bridge.h"

#include "backend/backend_app.h"
#include "backend/backend_error.h"
#include "plugins/backend_core/backend_error_reply.h"
#include "plugins/plugin_registrations.h"

#include <QCoreApplication>

namespace plugins {

namespace {

struct OptionField
{
    const char *key;
    // A pointer to a QString member, applied below as options.*f.field.
    QString backend::BackendOptions::*field;
};

constexpr OptionField kFields[] = {
    {"apiKey", &backend::BackendOptions::apiKey},
    {"appId", &backend::BackendOptions::appId},
    {"messagingSenderId", &backend::BackendOptions::messagingSenderId},
    {"projectId", &backend::BackendOptions::projectId},
    {"authDomain", &backend::BackendOptions::authDomain},
    {"storageBucket", &backend::BackendOptions::storageBucket},
    {"measurementId", &backend::BackendOptions::measurementId},
};

} // namespace

CoreBridge::CoreBridge(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    _channel.setMethodCallHandler([](const engine::MethodCall &call, engine::MethodResult result) {
        if (call.method != "initializeApp") {
            result.notImplemented();
            return;
        }
        backend::BackendOptions options;
        for (const OptionField &f : kFields) {
            const engine::EncodableValue *value = call.arguments.find(f.key);
            // A missing or non-text key leaves its field empty; a projectId sent as a number
            // therefore fails the check below.
            if (value && value->is<std::string>())
                options.*f.field = QString::fromStdString(*value->getIf<std::string>());
        }
        if (options.projectId.isEmpty()) {
            BackendErrorReply::send(result, BackendErrorReply::invalidArgument(
                                                backend::BackendError::Service::Core,
                                                "the options name no project id"));
            return;
        }
        // Runs only after the project id check, just before the app is made.
        options.resolveEmulatorHosts();
        try {
            backend::BackendApp *app = backend::BackendApp::initializeDefault(options);
            engine::EncodableMap echoed;
            // The echo reports the options the app holds, read back through the same table, not
            // the ones in the request.
            for (const OptionField &f : kFields)
                echoed.emplace(f.key, (app->options().*f.field).toStdString());
            // The name is always "[DEFAULT]", since only the default app is made here.
            result.success(engine::EncodableMap{{"name", "[DEFAULT]"}, {"options", echoed}});
        } catch (const backend::BackendError &error) {
            BackendErrorReply::send(result, error);
        }
    });
}

CoreBridge::~CoreBridge()
{
    _channel.setMethodCallHandler({});
}

} // namespace plugins

void BackendCoreBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // Parented to the QCoreApplication, which deletes the bridge at shutdown; the pointer is not
    // kept.
    new plugins::CoreBridge(engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
                            QCoreApplication::instance());
}
