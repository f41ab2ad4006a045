#pragma once

#include "services/pass_validation_result.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

class PassApiAccount;
class PassValidator;

// The scans the reader delivers, and the pass changes made from the desk through the pass web
// API on passSiteBaseAddress. The pass changes never throw: false means the change was not made
// (the caller reports it), with the reason in the log.
class CardScanningService {
public:
    // Judges one payload for the signed-in account (PassValidator::validatePass with the user
    // data's effective user id). Throws AppException "User data not loaded" without one.
    // validator null: a validator over the process's store, providers and platform.
    static QCoro::Task<PassValidationResult>
    handleCardScan(QPointer<QWidget> context, QString payload,
                   const PassValidator *validator = nullptr);

    // Counts one used arrival: PATCH {"id", "customFields"} with "membershipArrivals" one more
    // than in passData's "customFields" (a decimal text; an unreadable count counts as 0). A
    // time-based pass (used or maximum "-") needs no count: true without a request. True on
    // status 200; false on any other answer or failure (logged).
    static QCoro::Task<bool> incrementArrivalCount(QString apiKey, QVariantMap passData,
                                                   QString passId);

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
