/*
 * Keeps the signed-in user in step with the host, over a method channel and an event stream. Every
 * call goes through the local call helper, which awaits the host's answer and turns any
 * non-success into BackendException. initialize reads the current user, then opens the state
 * stream once. Stream events, sign-in and sign-out all go through _setUser, which emits
 * authStateChanged only on a real change. The coroutines hold a QPointer to the object, so an Auth
 * deleted during a pending call is left alone on resume.
 */
#include "platform/auth/auth.h"

#include "platform/app_context.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/pending_call.h"

#include <QCoreApplication>
#include <QPointer>

namespace platform {

namespace {

const QString kService = QStringLiteral("auth");

// Anything but a map, or a map without a non-empty string "uid", means nobody; other fields that
// are missing or not strings become empty, so {"uid": "a", "email": 5} gives user "a" with no
// e-mail.
std::optional<AuthUser> userFrom(const engine::EncodableValue &value)
{
    if (!value.is<engine::EncodableMap>())
        return std::nullopt;
    auto text = [&](const char *key) {
        const engine::EncodableValue *v = value.find(key);
        return v && v->is<std::string>() ? QString::fromStdString(*v->getIf<std::string>())
                                         : QString();
    };
    AuthUser user{text("uid"), text("email"), text("displayName")};
    if (user.uid.isEmpty())
        return std::nullopt;
    return user;
}

QCoro::Task<engine::EncodableValue> call(const engine::MethodChannel &channel, std::string method,
                                         engine::EncodableValue arguments = {})
{
    const engine::MethodResponse response =
        co_await PendingCall::invoke(channel, std::move(method), std::move(arguments));
    if (response.kind != engine::MethodResponse::Kind::Success)
        throw BackendException::fromResponse(response, kService);
    co_return response.result;
}

} // namespace

Auth::Auth(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _messenger(messenger)
    , _channel(messenger, "kivora/backend_auth")
{
}

Auth::~Auth() = default;

Auth *Auth::instance()
{
    // Held weakly, so once the application object has deleted the instance, the next call creates
    // a new one.
    static QPointer<Auth> auth;
    if (!auth)
        auth = new Auth(AppContext::instance().messenger(), QCoreApplication::instance());
    return auth;
}

QCoro::Task<void> Auth::initialize()
{
    QPointer<Auth> self(this);
    const engine::EncodableValue current = co_await call(_channel, "currentUser");
    // The object may have been deleted while the host answered.
    if (!self)
        co_return;
    _setUser(userFrom(current));
    // A second initialize only refreshes the user; the stream is opened once.
    if (_stateStream)
        co_return;
    _stateStream = std::make_unique<engine::EventStream>(_messenger, "kivora/backend_auth/auth_state");
    _stateStream->listen({}, [self](const engine::EncodableValue &event) {
        if (self)
            self->_setUser(userFrom(event));
    });
}

void Auth::_setUser(std::optional<AuthUser> user)
{
    // Defaulted equality compares every field, so a changed display name of the same uid also
    // counts as a change.
    if (_user == user)
        return;
    _user = std::move(user);
    Q_EMIT authStateChanged();
}

QCoro::Task<AuthUser> Auth::signInWithEmailAndPassword(const QString &email, const QString &password)
{
    QPointer<Auth> self(this);
    engine::EncodableValue arguments = engine::EncodableMap{{"email", email.toStdString()},
                                                            {"password", password.toStdString()}};
    const engine::EncodableValue result =
        co_await call(_channel, "signInWithEmailAndPassword", std::move(arguments));
    std::optional<AuthUser> user = userFrom(result);
    // A success answer without a usable user is reported as an internal error.
    if (!user)
        throw BackendException(kService, QStringLiteral("INTERNAL"), QStringLiteral("internal"),
                               QStringLiteral("The sign-in answer names no user."));
    // The user is returned even when the object is gone; only the stored state update is skipped.
    if (self)
        self->_setUser(user);
    co_return *user;
}

QCoro::Task<void> Auth::signOut()
{
    QPointer<Auth> self(this);
    co_await call(_channel, "signOut");
    if (self)
        self->_setUser(std::nullopt);
}

QCoro::Task<QString> Auth::idToken(bool forceRefresh)
{
    engine::EncodableValue arguments = engine::EncodableMap{{"forceRefresh", forceRefresh}};
    const engine::EncodableValue result = co_await call(_channel, "idToken", std::move(arguments));
    const auto *token = result.getIf<std::string>();
    // Any non-string answer, such as a null while nobody is signed in, gives the empty string.
    co_return token ? QString::fromStdString(*token) : QString();
}

void Auth::subscribeAuthState(QObject *context,
                              std::function<void(const std::optional<AuthUser> &)> callback)
{
    // Shared by both callbacks: once a change has been reported, the queued first report is
    // dropped, so a stale state never arrives after a newer one.
    auto reported = std::make_shared<bool>(false);
    QPointer<Auth> self(this);
    // `context` as receiver ends the connection when it is destroyed and runs the callback on its
    // thread.
    connect(this, &Auth::authStateChanged, context, [self, callback, reported] {
        *reported = true;
        callback(self ? self->currentUser() : std::nullopt);
    });
    // Queued, so the first report comes only after the caller has returned to the event loop.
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

} // namespace platform
