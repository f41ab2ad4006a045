#pragma once

#include "backend/auth_user.h"
#include "backend/backend_options.h"
#include "backend/session_store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace backend {

// E-mail and password sign-in over the authentication service's REST protocol. Main thread.
//
// The session (user and refresh token) is kept in the SessionStore, so that a new run starts
// signed in as the same user without a password; the ID token is fetched with the refresh
// token when first needed and refreshed a little before it expires (a quarter of its lifetime,
// at most five minutes) or on demand after the service refused it. A refresh token the service
// no longer accepts signs the user out. Tokens are never logged.
class AuthClient : public QObject
{
    Q_OBJECT

public:
    using UserCallback = std::function<void(const std::optional<AuthUser> &user)>;

    // `manager` must outlive this object. The stored session is restored here.
    AuthClient(QNetworkAccessManager *manager, BackendOptions options,
               std::unique_ptr<SessionStore> store, QObject *parent = nullptr);
    ~AuthClient() override;

    std::optional<AuthUser> currentUser() const { return _user; }

    // Throws BackendError: the service's reason (invalid-credential, user-disabled ...) or
    // network-request-failed.
    QCoro::Task<AuthUser> signInWithEmailAndPassword(const QString &email, const QString &password);
    void signOut();

    // A valid ID token, or "" when nobody is signed in. Throws BackendError when the refresh
    // fails (and signs out when the service rejected the session).
    QCoro::Task<QString> idToken(bool forceRefresh = false);

    // The callback gets the current sign-in state once (queued) and then every change, while
    // `context` lives. The id-token variant also fires on every token refresh.
    void subscribeAuthState(QObject *context, UserCallback callback);
    void subscribeIdToken(QObject *context, UserCallback callback);

    SessionStore *sessionStore() const { return _store.get(); }

Q_SIGNALS:
    // Signed in, signed out, or another user.
    void authStateChanged();
    // The ID token changed (sign-in, refresh, sign-out).
    void idTokenChanged();
    void refreshFinished();

private:
    void _subscribe(QObject *context, UserCallback callback, void (AuthClient::*signal)());
    QCoro::Task<void> _refresh();
    void _setSession(const AuthUser &user, const QString &refreshToken, const QString &idToken,
                     qint64 expiresInSeconds);
    void _persist();
    void _restore();
    QString _identityUrl(const QString &method) const;
    QString _tokenUrl() const;

    QNetworkAccessManager *_manager;
    BackendOptions _options;
    std::unique_ptr<SessionStore> _store;
    std::optional<AuthUser> _user;
    QString _refreshToken;
    QString _idToken;
    QDateTime _refreshAfter;
    bool _refreshing = false;
    // Sign-outs so far: a refresh that started before one must not bring the session back.
    quint64 _generation = 0;
};

} // namespace backend
