/*
 * Signs a user in with e-mail and password over REST, keeps the session in the SessionStore and
 * hands out ID tokens, refreshing them with the refresh token. Sign-in and each successful refresh
 * pass through _setSession, which stores the tokens, works out when the ID token is next
 * refreshed, persists the session and emits the change signals. idToken lets only one refresh run
 * at a time through _refreshing and refreshFinished. _generation, raised on every sign-in and
 * sign-out, lets a refresh drop an answer that belongs to an older session. Each coroutine holds a
 * QPointer and stops after a co_await once this object is gone.
 */
#include "backend/auth_client.h"

#include "backend/backend_error.h"
#include "backend/rest_call.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

namespace backend {

namespace {

// Upper bound, in seconds, on how long before expiry the ID token is refreshed.
constexpr qint64 kMaxRefreshMarginSeconds = 300;

// Reasons after which the refresh token can no longer work; _refresh signs out on these and keeps
// the session on any other failure, such as a network error.
bool rejectsSession(const BackendError &error)
{
    static const QStringList reasons = {
        QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("TOKEN_EXPIRED"),
        QStringLiteral("USER_NOT_FOUND"), QStringLiteral("USER_DISABLED"),
        QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("INVALID_GRANT_TYPE")};
    return reasons.contains(error.reason());
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Marked noreturn so a caller can end a branch with it; the error's status INTERNAL gives the code
// "internal".
[[noreturn]] void malformed(const char *what)
{
    throw BackendError(BackendError::Service::Auth, QStringLiteral("INTERNAL"),
                       QStringLiteral("Malformed answer of the authentication service: %1 missing.")
                           .arg(QLatin1String(what)));
}

} // namespace

AuthClient::AuthClient(QNetworkAccessManager *manager, BackendOptions options,
                       std::unique_ptr<SessionStore> store, QObject *parent)
    : QObject(parent)
    , _manager(manager)
    , _options(std::move(options))
    , _store(std::move(store))
{
    _restore();
}

AuthClient::~AuthClient() = default;

QString AuthClient::_identityUrl(const QString &method) const
{
    // With an emulator host set, requests go over plain HTTP to that host, with the hosted path
    // kept after it; the API key is percent-encoded so any character in it survives in the query.
    const QString base = _options.authEmulatorHost.isEmpty()
        ? QStringLiteral("https://identitytoolkit.googleapis.com/v1/")
        : QStringLiteral("http://") + _options.authEmulatorHost
            + QStringLiteral("/identitytoolkit.googleapis.com/v1/");
    return base + method + QStringLiteral("?key=")
        + QString::fromLatin1(QUrl::toPercentEncoding(_options.apiKey));
}

QString AuthClient::_tokenUrl() const
{
    const QString base = _options.authEmulatorHost.isEmpty()
        ? QStringLiteral("https://securetoken.googleapis.com/v1/token")
        : QStringLiteral("http://") + _options.authEmulatorHost
            + QStringLiteral("/securetoken.googleapis.com/v1/token");
    return base + QStringLiteral("?key=")
        + QString::fromLatin1(QUrl::toPercentEncoding(_options.apiKey));
}

void AuthClient::_restore()
{
    // Without a store, every run starts signed out.
    if (!_store)
        return;
    const std::optional<QByteArray> stored = _store->load();
    if (!stored)
        return;
    // Stored bytes that are not a JSON object give an empty object, which fails the uid check
    // below and clears the store.
    const QJsonObject session = QJsonDocument::fromJson(*stored).object();
    const QString uid = text(session, "uid");
    const QString refreshToken = text(session, "refreshToken");
    if (uid.isEmpty() || refreshToken.isEmpty()) {
        qWarning("backend: the stored session is unreadable; starting signed out");
        _store->clear();
        return;
    }
    // Only the user and the refresh token come back; _idToken stays empty, so the first idToken
    // call refreshes.
    _user = AuthUser{uid, text(session, "email"), text(session, "displayName")};
    _refreshToken = refreshToken;
    qInfo("backend: restored a signed-in session from the %s (refresh token present)",
          qPrintable(_store->kind()));
}

void AuthClient::_persist()
{
    // Nothing is kept while signed out; signOut clears the store itself.
    if (!_store || !_user)
        return;
    const QJsonObject session{{QStringLiteral("uid"), _user->uid},
                              {QStringLiteral("email"), _user->email},
                              {QStringLiteral("displayName"), _user->displayName},
                              {QStringLiteral("refreshToken"), _refreshToken}};
    // A failed save costs only persistence; the session in memory stays usable.
    if (!_store->save(QJsonDocument(session).toJson(QJsonDocument::Compact)))
        qWarning("backend: the session could not be kept in the %s; it lasts for this run only",
                 qPrintable(_store->kind()));
}

void AuthClient::_setSession(const AuthUser &user, const QString &refreshToken,
                             const QString &idToken, qint64 expiresInSeconds)
{
    // authStateChanged fires only for a new or different user; a refresh returning the same user
    // emits idTokenChanged alone.
    const bool userChanged = !_user || !(*_user == user);
    _user = user;
    _refreshToken = refreshToken;
    _idToken = idToken;
    // expiresIn 3600 gives a margin of min(300, 900) = 300 s, so the refresh comes after 3300 s;
    // 400 gives a margin of 100 s and a refresh after 300 s. A missing or zero value parses to 0
    // and is raised to 1 s, with a margin of 0.
    const qint64 lifetime = std::max<qint64>(expiresInSeconds, 1);
    const qint64 marginMs = std::min(kMaxRefreshMarginSeconds, lifetime / 4) * 1000;
    _refreshAfter = QDateTime::currentDateTimeUtc().addMSecs(lifetime * 1000 - marginMs);
    _persist();
    if (userChanged)
        Q_EMIT authStateChanged();
    Q_EMIT idTokenChanged();
}

QCoro::Task<AuthUser> AuthClient::signInWithEmailAndPassword(const QString &email,
                                                             const QString &password)
{
    // After the co_await only the QPointer can be tested, since this object may have been
    // destroyed while the request was in flight.
    QPointer<AuthClient> self(this);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("returnSecureToken"), true}};
    QNetworkRequest request{QUrl(_identityUrl(QStringLiteral("accounts:signInWithPassword")))};
    const QJsonDocument answer =
        co_await RestCall::send(_manager, BackendError::Service::Auth, request, "POST",
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The caller gets CANCELLED instead of a sign-in applied to a destroyed client.
    if (!self)
        throw BackendError(BackendError::Service::Auth, QStringLiteral("CANCELLED"),
                           QStringLiteral("The authentication client was shut down."));
    const QJsonObject result = answer.object();
    AuthUser user{text(result, "localId"), text(result, "email"), text(result, "displayName")};
    const QString refreshToken = text(result, "refreshToken");
    const QString idToken = text(result, "idToken");
    if (user.uid.isEmpty() || refreshToken.isEmpty() || idToken.isEmpty())
        malformed("localId, idToken or refreshToken");
    // When the answer lacks an e-mail, the address that was typed in is kept.
    if (user.email.isEmpty())
        user.email = email;
    // Raising the generation makes any refresh started for the previous session drop its answer.
    ++_generation;
    _setSession(user, refreshToken, idToken, text(result, "expiresIn").toLongLong());
    co_return user;
}

void AuthClient::signOut()
{
    // Raised before clearing, so a refresh still under way finds a new generation and neither
    // restores the session nor signs out again.
    ++_generation;
    const bool wasSignedIn = _user.has_value();
    _user.reset();
    _refreshToken.clear();
    _idToken.clear();
    if (_store)
        _store->clear();
    // The signals fire only on a real change, so a second signOut emits nothing.
    if (wasSignedIn) {
        Q_EMIT authStateChanged();
        Q_EMIT idTokenChanged();
    }
}

QCoro::Task<QString> AuthClient::idToken(bool forceRefresh)
{
    QPointer<AuthClient> self(this);
    // A refresh already under way serves every caller; when it failed, the next caller tries
    // again on its own and gets the failure.
    while (_refreshing) {
        co_await qCoro(this, &AuthClient::refreshFinished);
        if (!self)
            co_return QString();
        // After waiting, forceRefresh is dropped: that refresh either left a fresh token, or
        // failed and cleared it or signed out, and the checks below then decide.
        forceRefresh = false;
    }
    if (!_user)
        co_return QString();
    // The token is copied to a local first: GCC 12 moves out of a member named in co_return,
    // which emptied the kept token and made every call refresh it.
    if (!forceRefresh && !_idToken.isEmpty() && QDateTime::currentDateTimeUtc() < _refreshAfter) {
        const QString kept = _idToken;
        co_return kept;
    }
    // A BackendError thrown by _refresh reaches the caller of idToken.
    co_await _refresh();
    if (!self)
        co_return QString();
    const QString fresh = _idToken;
    co_return fresh;
}

QCoro::Task<void> AuthClient::_refresh()
{
    QPointer<AuthClient> self(this);
    // Taken before the request so the answer can be matched to the session it was asked for.
    const quint64 generation = _generation;
    // Set before the first co_await so concurrent idToken calls wait instead of starting a second
    // refresh.
    _refreshing = true;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), _refreshToken);
    QNetworkRequest request{QUrl(_tokenUrl())};
    // A service that takes the connection but does not answer must not hold the reads (which
    // then answer from the cache) for long.
    request.setTransferTimeout(_options.readTimeoutMs);
    // The error is kept, not rethrown at once, so _refreshing is reset and the waiters are woken
    // before it leaves.
    std::optional<BackendError> failure;
    QJsonDocument answer;
    try {
        answer = co_await RestCall::send(_manager, BackendError::Service::Auth, request, "POST",
                                         form.query(QUrl::FullyEncoded).toUtf8(),
                                         "application/x-www-form-urlencoded");
    } catch (const BackendError &error) {
        failure = error;
    }
    if (!self)
        co_return;
    _refreshing = false;
    if (generation != _generation) {
        // Signed out (or in again) meanwhile: this answer belongs to an old session.
        Q_EMIT refreshFinished();
        co_return;
    }
    if (failure) {
        if (rejectsSession(*failure)) {
            qWarning("backend: the service no longer accepts the session (%s); signing out",
                     qPrintable(failure->reason()));
            signOut();
        } else {
            // Other failures keep the session but drop the ID token, so the next idToken call
            // tries again.
            _idToken.clear();
        }
        // Waiters are woken before the throw so that none waits for a signal that never comes.
        Q_EMIT refreshFinished();
        throw *failure;
    }
    const QJsonObject result = answer.object();
    const QString idToken = text(result, "id_token");
    const QString refreshToken = text(result, "refresh_token");
    if (idToken.isEmpty() || refreshToken.isEmpty()) {
        // Emitted before malformed throws, for the same reason.
        Q_EMIT refreshFinished();
        malformed("id_token or refresh_token");
    }
    // _user holds a value here: a sign-out meanwhile would have raised _generation and returned
    // above.
    AuthUser user = *_user;
    const QString uid = text(result, "user_id");
    // The stored uid is replaced only when the answer carries one.
    if (!uid.isEmpty())
        user.uid = uid;
    _setSession(user, refreshToken, idToken, text(result, "expires_in").toLongLong());
    Q_EMIT refreshFinished();
}

void AuthClient::subscribeAuthState(QObject *context, UserCallback callback)
{
    _subscribe(context, std::move(callback), &AuthClient::authStateChanged);
}

void AuthClient::subscribeIdToken(QObject *context, UserCallback callback)
{
    _subscribe(context, std::move(callback), &AuthClient::idTokenChanged);
}

void AuthClient::_subscribe(QObject *context, UserCallback callback, void (AuthClient::*signal)())
{
    // The first report is queued; a change that comes before it makes it redundant.
    auto reported = std::make_shared<bool>(false);
    QPointer<AuthClient> self(this);
    // The context bounds the connection; the callback gets nullopt once this client is gone.
    connect(this, signal, context, [self, callback, reported] {
        *reported = true;
        callback(self ? self->currentUser() : std::nullopt);
    });
    // Queued on the context's event loop, so the first report never runs inside the subscribe
    // call; it is skipped when a signal has already reported or this client has been destroyed.
    QMetaObject::invokeMethod(
        context,
        [self, callback, reported] {
            if (!*reported && self) {
                *reported = true;
                callback(self->currentUser());
            }
        },
        Qt::QueuedConnection);
}

} // namespace backend
