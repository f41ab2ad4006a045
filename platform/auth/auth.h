#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/event_channel.h"
#include "engine/client/method_channel.h"
#include "platform/auth/auth_user.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// E-mail and password sign-in over the host's authentication bridge. currentUser() is known
// synchronously once initialize() has run (BackendCore::initializeApp does it): the host keeps
// the session across runs, so a start with a user still signed in reports that user at once.
// Main thread; calls throw BackendException (service "auth").
class Auth : public QObject
{
    Q_OBJECT

public:
    explicit Auth(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~Auth() override;

    // The process's instance over the engine's messenger, owned by the application object.
    static Auth *instance();

    // Reads the current user and follows the host's sign-in state from then on.
    QCoro::Task<void> initialize();

    std::optional<AuthUser> currentUser() const { return _user; }
    QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString &email, const QString &password);
    QCoro::Task<void> signOut();
    // The signed-in user's ID token, "" when nobody is signed in.
    QCoro::Task<QString> idToken(bool forceRefresh = false);

    // The callback gets the current state once (queued), then every change, while `context`
    // lives.
    void subscribeAuthState(QObject *context,
                            std::function<void(const std::optional<AuthUser> &)> callback);

Q_SIGNALS:
    // Signed in, signed out, or another user.
    void authStateChanged();

private:
    void _setUser(std::optional<AuthUser> user);

    engine::BinaryMessenger _messenger;
    engine::MethodChannel _channel;
    std::unique_ptr<engine::EventStream> _stateStream;
    std::optional<AuthUser> _user;
};

} // namespace platform
