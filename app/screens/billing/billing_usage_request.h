#pragma once

#include "screens/billing/billing_usage.h"

#include <QCoro/QCoroTask>

// The usage request of the billing page: POST passApiBaseAddress + "/api/payment/meters" with
// the account's API key and BillingUsage::requestBody, the answer decoded by position. The body
// carries the key's account data and is never logged. Event-loop thread.
class BillingUsageRequest
{
public:
    BillingUsageRequest() = delete;

    // One list of points per meter id, in their order. Throws AppException("Failed to load usage
    // data: " + status) for an answer other than 200, AppException for a malformed answer or
    // user data without a JSON form, and the network layer's failure when no answer came.
    static QCoro::Task<QList<QList<DailyPoint>>> load(QString apiKey, QVariantMap userData,
                                                      QStringList meterIds,
                                                      std::optional<QDateTime> start,
                                                      std::optional<QDateTime> end);
};
