/*
 * Builds the exceptions the document-store classes throw. The constructor fixes the text form once
 * in _what, so what() can hand out a C string that stays valid for the exception's life, and
 * fromResponse turns a channel's error answer into service, status, short code and message.
 */
#include "platform/firestore/backend_exception.h"

#include "engine/client/method_call.h"

namespace platform {

namespace {

// Reads one string entry of the error details; an absent key or a non-string value gives an empty
// QString, which the caller treats as not given.
QString detail(const engine::EncodableValue &details, const char *key)
{
    const engine::EncodableValue *value = details.find(key);
    return value && value->is<std::string>() ? QString::fromStdString(*value->getIf<std::string>())
                                             : QString();
}

} // namespace

BackendException::BackendException(QString service, QString status, QString code, QString message)
    : _service(std::move(service))
    , _status(std::move(status))
    , _code(std::move(code))
    , _message(std::move(message))
    , _what(toString().toStdString())
{
}

BackendException BackendException::fromResponse(const engine::MethodResponse &response,
                                                const QString &service)
{
    if (response.kind == engine::MethodResponse::Kind::NotImplemented)
        return BackendException(service, QStringLiteral("UNIMPLEMENTED"),
                                QStringLiteral("unimplemented"),
                                QStringLiteral("The backend bridge does not answer this call."));
    const QString status = QString::fromStdString(response.errorCode);
    QString code = detail(response.errorDetails, "code");
    // Without a "code" detail the short code is derived from the status, e.g. "NOT_FOUND" becomes
    // "not-found".
    if (code.isEmpty())
        code = status.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    // A "service" detail from the host takes the place of the caller's service name.
    QString from = detail(response.errorDetails, "service");
    return BackendException(from.isEmpty() ? service : from, status, code,
                            QString::fromStdString(response.errorMessage.value_or(std::string())));
}

QString BackendException::toString() const
{
    return QLatin1Char('[') + _service + QLatin1Char('/') + _code + QStringLiteral("] ") + _message;
}

} // namespace platform
