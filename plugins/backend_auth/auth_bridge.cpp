/*
 * Connects the application's authentication channel and two event channels to the default backend
 * app's AuthClient. Method calls pass through a QPointer-guarded handler into the _handle
 * coroutine, which looks the default app up on each call, so calls made before initialisation get
 * the NO_APP reply rather than failing at construction. On each event channel, onListen subscribes
 * a fresh listener object for its stream and onCancel deletes it, so a listener's lifetime is its
 * subscription's. The destructor unhooks all three channels before deleting the listeners.
 */
#include "plugins/backend_auth/auth_bridge.h"

#include "backend/auth_client.h"
#include "backend/backend_app.h"
#include "backend/backend_error.h"
#include "engine/client/event_channel.h"
#include "plugins/backend_core/backend_error_reply.h"
#include "plugins/plugin_registrations.h"

#include <QCoreApplication>

#include <stdexcept>

namespace plugins {

namespace {

using backend::BackendError;
// Every failure this bridge sends is tagged with the authentication service.
constexpr auto kService = BackendError::Service::Auth;

// No user (signed out) becomes a null value; a user becomes a map of its three text fields.
engine::EncodableValue userValue(const std::optional<backend::AuthUser> &user)
{
    if (!user)
        return {};
    return engine::EncodableMap{{"uid", user->uid.toStdString()},
                                {"email", user->email.toStdString()},
                                {"displayName", user->displayName.toStdString()}};
}

// The std::invalid_argument thrown here is caught in _handle and answered as INVALID_ARGUMENT with
// this text, for example "\"email\" is missing or not a text".
std::string textArgument(const engine::EncodableValue &arguments, const char *key)
{
    const engine::EncodableValue *value = arguments.find(key);
    if (!value || !value->is<std::string>())
        throw std::invalid_argument(std::string("\"") + key + "\" is missing or not a text");
    return *value->getIf<std::string>();
}

} // namespace

AuthBridge::AuthBridge(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _messenger(messenger)
    , _channel(messenger, kChannel)
{
    QPointer<AuthBridge> self(this);
    _channel.setMethodCallHandler([self](const engine::MethodCall &call, engine::MethodResult result) {
        if (self)
            self->_handle(call, std::move(result));
    });
    _setUpStream(kStateChannel, false);
    _setUpStream(kTokenChannel, true);
}

AuthBridge::~AuthBridge()
{
    // The handlers are removed before the listeners are deleted, so no listen request can create a
    // new listener after that point.
    _channel.setMethodCallHandler({});
    _messenger.setMessageHandler(kStateChannel, {});
    _messenger.setMessageHandler(kTokenChannel, {});
    delete _stateListener;
    delete _tokenListener;
}

void AuthBridge::_setUpStream(const char *channel, bool idTokens)
{
    QPointer<AuthBridge> self(this);
    engine::EventChannel events(_messenger, channel);
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [self, idTokens](const engine::EncodableValue &,
                                        std::unique_ptr<engine::EventSink> sink)
        -> std::optional<engine::MethodResponse> {
        // The app is looked up at listen time; listening before initialisation is answered with
        // the NO_APP error below.
        backend::BackendApp *app = backend::BackendApp::defaultInstance();
        if (!self || !app) {
            const BackendError error = BackendErrorReply::noApp(kService);
            return engine::MethodResponse::error(error.status().toStdString(),
                                                 error.message().toStdString(),
                                                 BackendErrorReply::details(error));
        }
        // slot refers to the member for this stream; deleting the earlier listener first ends its
        // subscription, so a repeated listen leaves a single subscription per stream.
        QPointer<QObject> &slot = idTokens ? self->_tokenListener : self->_stateListener;
        delete slot;
        slot = new QObject(self);
        // The sink is shared so that the forward lambda stays copyable and every copy writes to
        // the same sink.
        std::shared_ptr<engine::EventSink> shared(std::move(sink));
        auto forward = [shared](const std::optional<backend::AuthUser> &user) {
            shared->success(userValue(user));
        };
        if (idTokens)
            app->auth()->subscribeIdToken(slot, forward);
        else
            app->auth()->subscribeAuthState(slot, forward);
        // Returning no response accepts the listen; the error response above is the only refusal.
        return std::nullopt;
    };
    handler.onCancel = [self, idTokens](const engine::EncodableValue &)
        -> std::optional<engine::MethodResponse> {
        if (self) {
            QPointer<QObject> &slot = idTokens ? self->_tokenListener : self->_stateListener;
            if (slot)
                slot->deleteLater();
            // Cleared at once, because deleteLater leaves the pointer set until the event loop
            // performs the deletion.
            slot = nullptr;
        }
        return std::nullopt;
    };
    events.setStreamHandler(std::move(handler));
}

QCoro::Task<void> AuthBridge::_handle(engine::MethodCall call, engine::MethodResult result)
{
    backend::BackendApp *app = backend::BackendApp::defaultInstance();
    if (!app) {
        BackendErrorReply::send(result, BackendErrorReply::noApp(kService));
        co_return;
    }
    // Held through a QPointer because the client is used across the awaits below.
    QPointer<backend::AuthClient> auth = app->auth();
    std::optional<BackendError> failure;
    try {
        if (call.method == "signInWithEmailAndPassword") {
            QString email = QString::fromStdString(textArgument(call.arguments, "email"));
            QString password = QString::fromStdString(textArgument(call.arguments, "password"));
            backend::AuthUser user = co_await auth->signInWithEmailAndPassword(email, password);
            result.success(userValue(user));
        } else if (call.method == "signOut") {
            auth->signOut();
            result.success();
        } else if (call.method == "currentUser") {
            result.success(userValue(auth->currentUser()));
        } else if (call.method == "idToken") {
            const engine::EncodableValue *force = call.arguments.find("forceRefresh");
            // Only a boolean true forces a refresh; a missing key or another type, such as the
            // text "yes", counts as false.
            const bool forceRefresh = force && force->is<bool>() && *force->getIf<bool>();
            const QString token = co_await auth->idToken(forceRefresh);
            // An empty token is answered as null, matching "idToken -> text or null".
            if (token.isEmpty())
                result.success();
            else
                result.success(token.toStdString());
        } else {
            result.notImplemented();
        }
    } catch (const BackendError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = BackendErrorReply::invalidArgument(kService, error.what());
    }
    // The failure is sent once, after the try, from whichever catch recorded it.
    if (failure)
        BackendErrorReply::send(result, *failure);
}

} // namespace plugins

void BackendAuthBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // The bridge's parent is the QCoreApplication, which deletes it at shutdown; the returned
    // pointer is not kept.
    new plugins::AuthBridge(engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
                            QCoreApplication::instance());
}
