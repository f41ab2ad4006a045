/*
 * Turns desk actions on passes into calls. A scan is handed to a PassValidator for the signed-in
 * account. Arrival counts, renewals and validity switches each become one PATCH of /api/pass on
 * the pass site, with a JSON body that names the pass by its id. Each change method catches
 * std::exception itself, logs the reason and answers false, so callers only learn whether the
 * service answered status 200. The validity switch goes through a private helper that builds the
 * body and sends the request.
 */
#include "services/card_scanning.h"

#include "models/app_exception.h"
#include "models/document_reader.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/pass_api_account.h"
#include "services/pass_api_request.h"
#include "services/pass_detail_rows.h"
#include "services/pass_validator.h"
#include "utils/iso_date_time.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

QCoro::Task<PassValidationResult>
CardScanningService::handleCardScan(QPointer<QWidget> context, QString payload,
                                    const PassValidator *validator)
{
    UserDataProvider *userData = AppProviders::instance()->userData();
    const std::optional<QString> owner = userData ? userData->effectiveUserId() : std::nullopt;
    // Without an effective user id the scan cannot be judged for any account, so it fails before
    // validation starts.
    if (!owner)
        throw AppException(QStringLiteral("User data not loaded"));
    // The validator is copied by value into the coroutine, so the caller's object is not read
    // after this line.
    const PassValidator chosen = validator ? *validator : PassValidator();
    auto validating = chosen.validatePass(std::move(payload), *owner, std::move(context));
    co_return co_await validating;
}

QCoro::Task<bool> CardScanningService::incrementArrivalCount(QString apiKey, QVariantMap passData,
                                                             QString passId)
{
    QString failure;
    try {
        QVariantMap custom = DocumentReader(passData).map(QStringLiteral("customFields"));
        const QVariant usedValue = custom.value(QStringLiteral("membershipArrivals"));
        // A missing count is taken as "0". A present one keeps its text, so a time-based "-"
        // reaches the check below unchanged.
        const QString used = usedValue.isValid() ? usedValue.toString() : QStringLiteral("0");
        const QString maximum = custom.value(QStringLiteral("membershipMaxArrivals")).toString();
        // Either field set to "-" marks a pass counted by time, so no request is sent and the
        // answer is still true.
        if (used == QLatin1String("-") || maximum == QLatin1String("-")) {
            qInfo().noquote()
                << "CardScanningService: Skipping arrival increment for time-based membership";
            co_return true;
        }
        // The whole customFields map is sent back with only this key changed, so the other custom
        // fields go out as they were read. Example: a stored "4" is sent as "5".
        custom.insert(QStringLiteral("membershipArrivals"),
                      QString::number(PassDetailRows::countOf(used) + 1));
        const QJsonObject body{
            {QStringLiteral("id"), passId},
            {QStringLiteral("customFields"), QJsonObject::fromVariantMap(custom)}};
        const QByteArray method = QByteArrayLiteral("PATCH");
        const QString base = PassApiRequest::passSiteBaseAddress();
        const QString path = QStringLiteral("/api/pass");
        auto sending = PassApiRequest::send(method, base, path, body, apiKey);
        const PassApiRequest::Reply reply = co_await sending;
        if (reply.status == 200)
            co_return true;
        qWarning().noquote().nospace()
            << "Increment arrival API error: Status " << reply.status << ", Body: " << reply.body;
        co_return false;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error in increment arrival API:" << failure;
    co_return false;
}

QCoro::Task<bool> CardScanningService::renewPassWithCustomFields(const PassApiAccount &account,
                                                                 QVariantMap customFields,
                                                                 QString passId,
                                                                 QDateTime validUntil)
{
    QString failure;
    try {
        const QJsonObject custom = QJsonObject::fromVariantMap(customFields);
        qInfo().noquote() << "CardScanningService.renewPassWithCustomFields called";
        qInfo().noquote() << "Pass ID:" << passId;
        qInfo().noquote() << "ValidUntil parameter:" << IsoDateTime::localText(validUntil);
        qInfo().noquote() << "Custom fields:" << PassApiRequest::jsonText(custom);

        // The key is checked only after the inputs are logged, so a renewal without a key still
        // leaves its inputs in the log.
        const std::optional<QString> apiKey = account.apiKey();
        if (!apiKey)
            throw AppException(QStringLiteral("API key not found"));

        QJsonObject body{{QStringLiteral("id"), passId}, {QStringLiteral("customFields"), custom}};
        // Example: customFields with "isEmployeePass" "true" leaves validUntil out of the body, so
        // the service gets no new expiry. With "isEmployeePass" "false" and a dated "validUntil",
        // the body carries the new local date-time.
        const bool employee = customFields.value(QStringLiteral("isEmployeePass")).toString() ==
                              QLatin1String("true");
        const bool unlimited =
            customFields.value(QStringLiteral("validUntil")).toString() == QLatin1String("-");
        if (!employee && !unlimited)
            body[QStringLiteral("validUntil")] = IsoDateTime::localText(validUntil);
        qInfo().noquote() << "API request body:" << PassApiRequest::jsonText(body);

        const QByteArray method = QByteArrayLiteral("PATCH");
        const QString base = PassApiRequest::passSiteBaseAddress();
        const QString path = QStringLiteral("/api/pass");
        const QString key = *apiKey;
        const PassApiRequest::Reply reply =
            co_await PassApiRequest::send(method, base, path, body, key);
        qInfo().noquote() << "API response status:" << reply.status;
        qInfo().noquote() << "API response body:" << reply.body;
        if (reply.status == 200) {
            qInfo().noquote() << "Pass renewed successfully";
            co_return true;
        }
        qWarning().noquote().nospace()
            << "Renew pass API error: Status " << reply.status << ", Body: " << reply.body;
        co_return false;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error renewing pass:" << failure;
    co_return false;
}

QCoro::Task<bool> CardScanningService::togglePassValidity(QString action, QString apiKey,
                                                          QString passId)
{
    try {
        // Any action other than "activate", including an empty text, sends isValid false.
        const bool isValid = action == QLatin1String("activate");
        // A null key becomes an empty text, so a request is sent either way.
        const QString key = apiKey.isNull() ? QStringLiteral("") : apiKey;
        const bool changed = co_await _togglePassStatusApi(key, passId, isValid);
        co_return changed;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error toggling pass validity:" << PassApiRequest::failureText(e);
    }
    co_return false;
}

QCoro::Task<bool> CardScanningService::_togglePassStatusApi(QString apiKey, QString passId,
                                                            bool isValid)
{
    QString failure;
    try {
        const QJsonObject body{{QStringLiteral("id"), passId},
                               {QStringLiteral("isValid"), isValid}};
        const QByteArray method = QByteArrayLiteral("PATCH");
        const QString base = PassApiRequest::passSiteBaseAddress();
        const QString path = QStringLiteral("/api/pass");
        const PassApiRequest::Reply reply =
            co_await PassApiRequest::send(method, base, path, body, apiKey);
        qInfo().noquote().nospace()
            << "Toggle pass status response: " << reply.status << " - " << reply.body;
        // Unlike the other changes, every status is logged at info level here, and the answer is
        // only whether it was 200.
        co_return reply.status == 200;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error in togglePassStatus API:" << failure;
    co_return false;
}
