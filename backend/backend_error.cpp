/*
 * Builds backend errors and turns their status, the authentication service's reason and the HTTP
 * status into short codes and readable text. code() tries, in order, the unanswered-request case,
 * a known authentication reason, any other reason, and finally the status; text() and what() are
 * built on it.
 */
#include "backend/backend_error.h"

#include <QHash>

namespace backend {

namespace {

QString kebab(const QString &name)
{
    // "INVALID_ARGUMENT" becomes "invalid-argument".
    return name.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

struct AuthReason
{
    const char *code;
    const char *message;
};

// The authentication service's reasons as the codes callers test for, with a readable text.
const QHash<QString, AuthReason> &authReasons()
{
    // Several service reasons share one code and one text, so a wrong e-mail and a wrong password
    // look alike to callers.
    static const QHash<QString, AuthReason> reasons = {
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"),
         {"invalid-credential", "The e-mail address or the password is incorrect."}},
        {QStringLiteral("INVALID_PASSWORD"),
         {"invalid-credential", "The e-mail address or the password is incorrect."}},
        {QStringLiteral("EMAIL_NOT_FOUND"),
         {"invalid-credential", "The e-mail address or the password is incorrect."}},
        {QStringLiteral("USER_DISABLED"), {"user-disabled", "This account has been disabled."}},
        {QStringLiteral("USER_NOT_FOUND"), {"user-not-found", "This account no longer exists."}},
        {QStringLiteral("INVALID_EMAIL"), {"invalid-email", "The e-mail address is badly formatted."}},
        {QStringLiteral("MISSING_PASSWORD"), {"missing-password", "The password is missing."}},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"),
         {"too-many-requests", "Too many attempts; try again later."}},
        {QStringLiteral("TOKEN_EXPIRED"),
         {"user-token-expired", "The session has expired; sign in again."}},
        {QStringLiteral("INVALID_REFRESH_TOKEN"),
         {"user-token-expired", "The session has expired; sign in again."}},
        {QStringLiteral("INVALID_ID_TOKEN"),
         {"invalid-user-token", "The session is no longer valid; sign in again."}},
    };
    return reasons;
}

} // namespace

// _what is declared last, so every other field is already set when text() runs in the initializer
// list; keeping the string as a member lets the pointer from what() stay valid as long as the
// error.
BackendError::BackendError(Service service, QString status, QString message, QString reason,
                           int httpStatus)
    : _service(service)
    , _status(std::move(status))
    , _message(std::move(message))
    , _reason(std::move(reason))
    , _httpStatus(httpStatus)
    , _what(text().toStdString())
{
}

QString BackendError::code() const
{
    // UNAVAILABLE with HTTP status 0 stands for a request that got no answer:
    // "network-request-failed" for authentication, "unavailable" for the others.
    if (_status == QLatin1String("UNAVAILABLE") && _httpStatus == 0)
        return _service == Service::Auth ? QStringLiteral("network-request-failed")
                                         : QStringLiteral("unavailable");
    if (!_reason.isEmpty()) {
        auto it = authReasons().constFind(_reason);
        // A reason outside the table still gives a code, e.g. "WEAK_PASSWORD" becomes
        // "weak-password".
        return it != authReasons().cend() ? QString::fromLatin1(it->code) : kebab(_reason);
    }
    return kebab(_status);
}

QString BackendError::serviceName(Service service)
{
    switch (service) {
    case Service::Firestore:
        return QStringLiteral("firestore");
    case Service::Auth:
        return QStringLiteral("auth");
    case Service::Core:
        break;
    }
    // Core, and any value outside the enum, ends here as "core".
    return QStringLiteral("core");
}

QString BackendError::text() const
{
    // Firestore with status NOT_FOUND and message "Document x not found." gives
    // "[firestore/not-found] Document x not found."
    return QLatin1Char('[') + serviceName(_service) + QLatin1Char('/') + code()
        + QStringLiteral("] ") + _message;
}

QString BackendError::authMessage(const QString &reason, const QString &fallback)
{
    auto it = authReasons().constFind(reason);
    // A reason outside the table gives the fallback unchanged.
    return it != authReasons().cend() ? QString::fromLatin1(it->message) : fallback;
}

QString BackendError::statusForHttp(int httpStatus)
{
    switch (httpStatus) {
    case 400:
        return QStringLiteral("INVALID_ARGUMENT");
    case 401:
        return QStringLiteral("UNAUTHENTICATED");
    case 403:
        return QStringLiteral("PERMISSION_DENIED");
    case 404:
        return QStringLiteral("NOT_FOUND");
    case 409:
        return QStringLiteral("ABORTED");
    case 412:
        return QStringLiteral("FAILED_PRECONDITION");
    case 429:
        return QStringLiteral("RESOURCE_EXHAUSTED");
    case 501:
        return QStringLiteral("UNIMPLEMENTED");
    case 503:
        return QStringLiteral("UNAVAILABLE");
    case 504:
        return QStringLiteral("DEADLINE_EXCEEDED");
    default:
        // Unlisted codes of 500 or above, e.g. 502, map to INTERNAL; the others, e.g. 418 or 0, to
        // UNKNOWN.
        return httpStatus >= 500 ? QStringLiteral("INTERNAL") : QStringLiteral("UNKNOWN");
    }
}

} // namespace backend
