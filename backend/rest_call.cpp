/*
 * Sends one HTTP request and turns the reply into either parsed JSON or a thrown BackendError.
 * send attaches the body and a time-out, then suspends until the reply finishes. It sorts the
 * result three ways: no HTTP status at all, a non-2xx status (handed to errorFrom), or a 2xx body
 * that must parse as JSON. errorFrom reads an "error" object's status and message, and for the
 * authentication service it can lift a reason code out of the message.
 */
#include "backend/rest_call.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace backend {

QCoro::Task<QJsonDocument> RestCall::send(QNetworkAccessManager *manager,
                                          BackendError::Service service, QNetworkRequest request,
                                          QByteArray verb, QByteArray body, QByteArray contentType)
{
    // Only a request with a body gets a content type, so a bodiless GET or DELETE carries none.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Zero means the caller set no time-out, so a caller's own value is kept.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(kDefaultTimeoutMs);
    // The deleter schedules deleteLater, so the reply is released on every exit, including each
    // throw below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        manager->sendCustomRequest(request, verb, body),
        [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply given up by its time-out is closed already.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    // A status of 0 means no HTTP answer arrived at all, as after a connection failure or a
    // time-out.
    if (status == 0) {
        throw BackendError(service, QStringLiteral("UNAVAILABLE"),
                           QStringLiteral("The service is unavailable: ") + reply->errorString());
    }
    if (status < 200 || status >= 300)
        throw errorFrom(service, status, answer);
    QJsonParseError parseError;
    QJsonDocument json = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw BackendError(service, QStringLiteral("INTERNAL"),
                           QStringLiteral("The service's answer is not JSON: ")
                               + parseError.errorString(),
                           {}, status);
    }
    co_return json;
}

BackendError RestCall::errorFrom(BackendError::Service service, int httpStatus,
                                 const QByteArray &body)
{
    // A missing or non-JSON body yields an undefined value whose lookups give empty strings, which
    // the fallbacks below then fill.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QLatin1String("error"));
    QString status = error[QLatin1String("status")].toString();
    QString message = error[QLatin1String("message")].toString();
    QString reason;
    // For example, "EMAIL_NOT_FOUND : extra" splits to the reason "EMAIL_NOT_FOUND", and its
    // message is rewritten by authMessage. "Bad input" fails the pattern, so it keeps its message
    // and gets no reason.
    if (service == BackendError::Service::Auth && !message.isEmpty()) {
        // The authentication service puts its reason in the message, sometimes followed by
        // " : details".
        reason = message.section(QStringLiteral(" : "), 0, 0).trimmed();
        // The pattern needs at least two characters: an uppercase letter, then only uppercase
        // letters and underscores.
        static const QRegularExpression code(QStringLiteral("^[A-Z][A-Z_]+$"));
        if (!code.match(reason).hasMatch())
            reason.clear();
        else
            message = BackendError::authMessage(reason, message);
    }
    // When the body had no status, it is derived from the HTTP code through statusForHttp.
    if (status.isEmpty())
        status = BackendError::statusForHttp(httpStatus);
    if (message.isEmpty())
        message = QStringLiteral("The service answered HTTP %1.").arg(httpStatus);
    return BackendError(service, status, message, reason, httpStatus);
}

} // namespace backend
