/*
 * Sends the usage request for a period and decodes its answer into one list of daily points per
 * meter id, in the order of the ids.
 */
#include "screens/billing/billing_usage_request.h"

#include "models/app_exception.h"
#include "services/pass_api_request.h"

QCoro::Task<QList<QList<DailyPoint>>>
BillingUsageRequest::load(QString apiKey, QVariantMap userData, QStringList meterIds,
                          std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    // One now serves both as the body's default end and as the date of points without a start.
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject body = BillingUsage::requestBody(userData, meterIds, start, end, now);
    auto sending =
        PassApiRequest::send(QByteArrayLiteral("POST"), PassApiRequest::passApiBaseAddress(),
                             QStringLiteral("/api/payment/meters"), body, apiKey);
    const PassApiRequest::Reply reply = co_await std::move(sending);
    if (reply.status != 200)
        throw AppException(QStringLiteral("Failed to load usage data: ") +
                           QString::number(reply.status));
    co_return BillingUsage::decode(reply.body.toUtf8(), int(meterIds.size()), now);
}
