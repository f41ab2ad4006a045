/*
 * Builds the exception raised for failed host plug-in calls, keeping the code, the message and a
 * cached text form for what().
 */
#include "platform/platform_exception.h"

#include "engine/client/method_call.h"

namespace platform {

PlatformException::PlatformException(QString code, QString message)
    : _code(std::move(code))
    , _message(std::move(message))
    , _what(toString().toStdString())
{}

PlatformException PlatformException::fromResponse(const engine::MethodResponse &response,
                                                  const std::string &channel,
                                                  const std::string &method)
{
    if (response.kind == engine::MethodResponse::Kind::NotImplemented) {
        return PlatformException(
            QStringLiteral("unimplemented"),
            QStringLiteral("No implementation found for method %1 on channel %2")
                .arg(QString::fromStdString(method), QString::fromStdString(channel)));
    }
    // Any other kind takes the response's code and message; the message is empty when the response
    // has none.
    return PlatformException(QString::fromStdString(response.errorCode),
                             QString::fromStdString(response.errorMessage.value_or(std::string())));
}

QString PlatformException::toString() const
{
    return QStringLiteral("PlatformException(%1, %2)").arg(_code, _message);
}

} // namespace platform
