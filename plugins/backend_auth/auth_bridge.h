#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace plugins {

// Answers the application's authentication calls with the default backend app's AuthClient,
// in the standard codec.
//
//   "kivora/backend_auth" methods:
//     signInWithEmailAndPassword {email, password} -> user     signOut -> null
//     currentUser -> user or null                              idToken {forceRefresh?} -> text or null
//   "kivora/backend_auth/auth_state": events of the sign-in state, user or null; the current
//     state first, then every change.
//   "kivora/backend_auth/id_token": the same, and also on every token refresh.
// A user is {uid, email, displayName}. Failures as the document-store bridge's. Tokens and
// passwords are never logged. Owned by the QCoreApplication; main thread.
class AuthBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/backend_auth";
    static constexpr const char *kStateChannel = "kivora/backend_auth/auth_state";
    static constexpr const char *kTokenChannel = "kivora/backend_auth/id_token";

    explicit AuthBridge(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~AuthBridge() override;

private:
    QCoro::Task<void> _handle(engine::MethodCall call, engine::MethodResult result);
    void _setUpStream(const char *channel, bool idTokens);

    engine::BinaryMessenger _messenger;
    engine::MethodChannel _channel;
    // One per stream: deleting it ends the stream's subscription.
    QPointer<QObject> _stateListener;
    QPointer<QObject> _tokenListener;
};

} // namespace plugins
