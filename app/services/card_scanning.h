#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

class PassApiAccount;

// The pass changes made from the desk through the pass web API on passSiteBaseAddress. Both
// operations never throw: false means the change was not made (the caller reports it), with the
// reason in the log.
class CardScanningService {
public:
    // PATCH {"id", "customFields", "validUntil"}: validUntil is the new expiry as a local ISO 8601
    // date-time without zone, left out for an employee pass ("isEmployeePass" "true") or an
    // unlimited one ("validUntil" "-"). An account without a key gives false without a request;
    // an empty key is sent as it is. True exactly on status 200.
    static QCoro::Task<bool> renewPassWithCustomFields(const PassApiAccount &account,
                                                       QVariantMap customFields, QString passId,
                                                       QDateTime validUntil);

    // PATCH {"id", "isValid"} with the given key; isValid is whether action is "activate".
    // True exactly on status 200.
    static QCoro::Task<bool> togglePassValidity(QString action, QString apiKey, QString passId);

private:
    static QCoro::Task<bool> _togglePassStatusApi(QString apiKey, QString passId, bool isValid);
};
