#pragma once

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PassApiAccount;

namespace platform {
class Firestore;
}

// Freezing a pass: its "customFields" get "validFrom" (the first day of validity after the
// freeze) and a "validUntil" pushed back by the frozen days, both as local "yyyy-MM-dd". The pass
// service is changed first (PATCH passApiBaseAddress + "/api/pass" with {"id", "customFields"});
// the `passes` document gets the same "customFields" and "updated" only after the service
// answered 200, so a failure leaves the document as it was.
//
// Whole days are counted between calendar dates, so a daylight-saving change inside the period
// neither gains nor loses a day.
//
// Event-loop thread only. The service is a cheap value; a running task does not use it (the
// store, the clock and the account's key are taken when the call is made).
class PassFreezingService
{
public:
    // Gives "now"; an empty clock is the system clock.
    using Clock = std::function<QDateTime()>;

    // firestore null: platform::Firestore::instance(), looked up at each call.
    explicit PassFreezingService(platform::Firestore *firestore = nullptr, Clock clock = {});

    // Freezes passId for `days` days from the calendar date of startDate. The account is read
    // before the call returns. Throws AppException "Failed to freeze pass: " + the cause's text
    // form ("API key not found", "Pass not found", "Pass has no expiration date", an expiry that
    // is no date, "Failed to update pass via API: " + the answer's body, a store failure).
    QCoro::Task<> freezePass(const PassApiAccount &account, int days, QString passId,
                             QDateTime startDate) const;

    // Ends the freeze today: the days not yet frozen come off "validUntil" and "validFrom"
    // becomes today. Throws AppException "Failed to unfreeze pass: " + the cause's text form
    // (as for freezing, and "Pass does not have freeze information").
    QCoro::Task<> unfreezePass(const PassApiAccount &account, QString passId) const;

    // Whether today comes before the calendar date of the pass's "validFrom" (pass: a `passes`
    // document's data). False without one, and false with a log line when it is unreadable.
    bool isPassCurrentlyFrozen(const QVariantMap &pass) const;

    // The pass's "validFrom" read as a freeze date, or none when it has none or it is
    // unreadable (logged).
    static std::optional<QDateTime> getFreezeEndDate(const QVariantMap &pass);

    // A freeze date: a text with "T" is an ISO 8601 date-time; any other text is a date, read
    // as midnight UTC of that date; an integer is milliseconds since the epoch (local). Throws
    // AppException for anything else and for a text that does not parse.
    static QDateTime readFreezeDate(const QVariant &value);

    // The two dates a freeze of `days` days from startDate writes: the first day of validity
    // after it and the pushed-back expiry, each a calendar date (calendarDate()) plus days.
    struct FrozenDates
    {
        QDate validFrom;
        QDate validUntil;
    };
    static FrozenDates frozenDates(qint64 days, const QDateTime &startDate,
                                   const QDateTime &expiry);
    // Whether the frozen pass becomes valid again: its new expiry is not before its first day.
    // For an expired pass it is: freezing it would give a window that never opens, and
    // freezePass() refuses it (AppException) without changing anything.
    static bool opensAgain(const FrozenDates &frozen);

    // A pass's "validUntil" as a freeze reads it: an integer is milliseconds since the epoch
    // (local), a text an ISO 8601 date or date-time (without a zone: local). Throws AppException
    // for anything else and for a text that does not parse.
    static QDateTime readExpiry(const QVariant &value);

    // The date a moment falls on: the local date of a local time, the UTC date of a moment that
    // carries a zone (so a date-only freeze text keeps its own date in every time zone).
    static QDate calendarDate(const QDateTime &moment);

private:
    QDateTime _now() const;
    platform::Firestore *_store() const;

    static QCoro::Task<> _freeze(QPointer<platform::Firestore> firestore, Clock clock,
                                 std::optional<QString> apiKey, int days, QString passId,
                                 QDateTime startDate);
    static QCoro::Task<> _unfreeze(QPointer<platform::Firestore> firestore, Clock clock,
                                   std::optional<QString> apiKey, QString passId);

    // The store given at construction; none given means the process's instance.
    QPointer<platform::Firestore> _firestore;
    bool _processStore = false;
    Clock _clock;
};
