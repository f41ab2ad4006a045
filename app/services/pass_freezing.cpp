/*
 * Freezes and unfreezes passes by rewriting "validFrom" and "validUntil" inside a pass's
 * "customFields". Both operations load the `passes` document through loadPass, work out new day
 * texts from calendar dates, and hand the changed map to storeCustomFields. That step patches the
 * pass service first and updates the document only after a 200 answer. The public calls read the
 * store, clock and API key when they are made and pass them to static coroutines, so a running
 * task holds no reference to the service. Each failure inside those coroutines is caught, logged
 * and rethrown as one AppException with a "Failed to ..." prefix.
 */
#include "services/pass_freezing.h"

#include "models/app_exception.h"
#include "models/document_reader.h"
#include "models/store_fields.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "services/pass_api_account.h"
#include "services/pass_api_request.h"
#include "utils/iso_date_time.h"

#include <QDebug>
#include <QJsonObject>

#include <exception>

namespace {

using StoreField::kCustomFields;
using StoreField::kValidFrom;
using StoreField::kValidUntil;

// Gives the zero-padded year-month-day with no time or zone, the one form every freeze and
// unfreeze writes back.
QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// A local date-time; milliseconds outside the calendar's range fail rather than give an
// invalid date that would be written as an empty text.
QDateTime fromMilliseconds(qint64 milliseconds)
{
    // With no zone given, the result is in local time, so calendarDate() later takes its local
    // date.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(milliseconds);
    if (!moment.isValid())
        throw AppException(QStringLiteral("Invalid date: ") + QString::number(milliseconds));
    return moment;
}

// A freeze and an unfreeze start alike: the key, the pass document and a copy of its
// "customFields".
struct LoadedPass
{
    // Kept from the read so the later update goes to the same document that was loaded.
    platform::DocumentReference reference;
    // A value copy, so edits to it change nothing in the store until storeCustomFields writes the
    // whole map back.
    QVariantMap customFields;
};

// Throws instead of returning null when the QPointer's store is gone, which can also happen
// between two awaits of a running task.
platform::Firestore *liveStore(const QPointer<platform::Firestore> &firestore)
{
    if (!firestore)
        throw AppException(QStringLiteral("The document store is not available"));
    return firestore.data();
}

// Arguments are taken by value so they stay alive across the await. The key is checked before any
// store access, so a missing or empty key fails without a read.
QCoro::Task<LoadedPass> loadPass(QPointer<platform::Firestore> firestore,
                                 std::optional<QString> apiKey, QString passId)
{
    if (!apiKey || apiKey->isEmpty())
        throw AppException(QStringLiteral("API key not found"));
    LoadedPass loaded{liveStore(firestore)->doc(QStringLiteral("passes/") + passId), {}};
    auto reading = loaded.reference.get();
    const platform::DocumentSnapshot snapshot = co_await std::move(reading);
    if (!snapshot.exists())
        throw AppException(QStringLiteral("Pass not found"));
    loaded.customFields = DocumentReader(snapshot.data()).map(kCustomFields);
    co_return loaded;
}

// Tells the pass service the new "customFields", then writes them into the document.
QCoro::Task<> storeCustomFields(QPointer<platform::Firestore> firestore, LoadedPass loaded,
                                QString apiKey, QString passId, qint64 updatedMs)
{
    // The service receives the whole "customFields" map, not only the two changed dates.
    const QJsonObject body{{QStringLiteral("id"), passId},
                           {kCustomFields, QJsonObject::fromVariantMap(loaded.customFields)}};
    const QByteArray method = QByteArrayLiteral("PATCH");
    const QString base = PassApiRequest::passApiBaseAddress();
    const QString path = QStringLiteral("/api/pass");
    auto sending = PassApiRequest::send(method, base, path, body, apiKey);
    const PassApiRequest::Reply reply = co_await std::move(sending);
    // Only exactly 200 counts as success; any other status throws before the document is touched.
    if (reply.status != 200)
        throw AppException(QStringLiteral("Failed to update pass via API: ") + reply.body);

    // The reference names the store it came from; it must still be there.
    liveStore(firestore);
    // "updated" is the clock reading the caller took, in milliseconds since the epoch.
    const QVariantMap change{{kCustomFields, loaded.customFields},
                             {QStringLiteral("updated"), updatedMs}};
    auto writing = loaded.reference.update(change);
    co_await std::move(writing);
}

} // namespace

// _processStore records that no store was given, so _store() looks up the process instance on each
// call instead of keeping a pointer.
PassFreezingService::PassFreezingService(platform::Firestore *firestore, Clock clock)
    : _firestore(firestore)
    , _processStore(firestore == nullptr)
    , _clock(std::move(clock))
{}

QDateTime PassFreezingService::_now() const
{
    return _clock ? _clock() : QDateTime::currentDateTime();
}

platform::Firestore *PassFreezingService::_store() const
{
    return _processStore ? platform::Firestore::instance() : _firestore.data();
}

QDate PassFreezingService::calendarDate(const QDateTime &moment)
{
    // Example: a date-only freeze text is read as midnight UTC. Converting it to UTC keeps that
    // same date even where local time is behind UTC, where the local date would be the day before.
    return moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toUTC().date();
}

PassFreezingService::FrozenDates
PassFreezingService::frozenDates(qint64 days, const QDateTime &startDate, const QDateTime &expiry)
{
    // Both dates move by the same count: with a start on day S and an expiry on day E, a 7-day
    // freeze gives validFrom S+7 and validUntil E+7.
    return {calendarDate(startDate).addDays(days), calendarDate(expiry).addDays(days)};
}

bool PassFreezingService::opensAgain(const FrozenDates &frozen)
{
    // Equal dates still open, so a pass whose new expiry is its first valid day is valid for that
    // one day.
    return frozen.validUntil >= frozen.validFrom;
}

QDateTime PassFreezingService::readExpiry(const QVariant &value)
{
    // Integers are checked first, so a numeric value is always read as milliseconds; anything else
    // is converted to text and parsed.
    if (DocumentReader::isInteger(value))
        return fromMilliseconds(value.toLongLong());
    QString error;
    const std::optional<QDateTime> parsed = IsoDateTime::parse(value.toString(), &error);
    if (!parsed)
        throw AppException(error);
    return *parsed;
}

QDateTime PassFreezingService::readFreezeDate(const QVariant &value)
{
    // Text is checked before integers here, the reverse of readExpiry, so a text of digits is
    // parsed as a date and not as milliseconds.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // A text with no "T" gets "T00:00:00.000Z" appended, making it midnight UTC of that date,
        // which calendarDate() maps back to the same date in any zone.
        const QString iso =
            text.contains(QLatin1Char('T')) ? text : text + QStringLiteral("T00:00:00.000Z");
        QString error;
        if (const std::optional<QDateTime> parsed = IsoDateTime::parse(iso, &error))
            return *parsed;
        throw AppException(error);
    }
    if (DocumentReader::isInteger(value))
        return fromMilliseconds(value.toLongLong());
    // An invalid variant has no type name, so "nothing" is named instead.
    throw AppException(QStringLiteral("A freeze date must be a text or an integer, not ") +
                       QString::fromLatin1(value.typeName() ? value.typeName() : "nothing"));
}

bool PassFreezingService::isPassCurrentlyFrozen(const QVariantMap &pass) const
{
    // Any read or parse failure gives false after a warning, so a malformed pass is treated as not
    // frozen.
    try {
        const DocumentReader reader(pass);
        // The presence check comes before map(), so a pass with no "customFields" gives false
        // without a log line.
        if (!reader.value(kCustomFields).isValid())
            return false;
        const QVariantMap custom = reader.map(kCustomFields);
        const QVariant validFrom = DocumentReader(custom).value(kValidFrom);
        if (!validFrom.isValid())
            return false;
        // The comparison is strict: on the validFrom day itself the pass is no longer frozen.
        // Today is the clock's local date.
        return _now().toLocalTime().date() < calendarDate(readFreezeDate(validFrom));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error checking if pass is frozen:"
                             << PassApiRequest::failureText(e);
    }
    return false;
}

std::optional<QDateTime> PassFreezingService::getFreezeEndDate(const QVariantMap &pass)
{
    try {
        const DocumentReader reader(pass);
        const QVariantMap custom = reader.map(kCustomFields);
        const QVariant validFrom = DocumentReader(custom).value(kValidFrom);
        if (!validFrom.isValid())
            return std::nullopt;
        // Returns the whole moment, not a calendar date; for a date-only text that is midnight
        // UTC.
        return readFreezeDate(validFrom);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error parsing freeze end date:" << PassApiRequest::failureText(e);
    }
    return std::nullopt;
}

QCoro::Task<> PassFreezingService::freezePass(const PassApiAccount &account, int days,
                                              QString passId, QDateTime startDate) const
{
    // _store() and _clock are read now and copied into the task, and the key is taken from the
    // account before returning.
    return _freeze(_store(), _clock, account.apiKey(), days, std::move(passId),
                   std::move(startDate));
}

QCoro::Task<> PassFreezingService::unfreezePass(const PassApiAccount &account, QString passId) const
{
    return _unfreeze(_store(), _clock, account.apiKey(), std::move(passId));
}

// The rethrow sits outside the try, so the wrapped AppException is not caught and wrapped again.
QCoro::Task<> PassFreezingService::_freeze(QPointer<platform::Firestore> firestore, Clock clock,
                                           std::optional<QString> apiKey, int days, QString passId,
                                           QDateTime startDate)
{
    QString failure;
    try {
        auto loading = loadPass(firestore, apiKey, passId);
        LoadedPass loaded = co_await std::move(loading);
        const QVariant expiry = DocumentReader(loaded.customFields).value(kValidUntil);
        if (!expiry.isValid())
            throw AppException(QStringLiteral("Pass has no expiration date"));

        // The expiry is read before the start date is checked, so an unreadable expiry is the
        // error reported first.
        const QDateTime expiryMoment = readExpiry(expiry);

        if (!startDate.isValid())
            throw AppException(QStringLiteral("The freeze has no start date"));
        const FrozenDates frozen = frozenDates(days, startDate, expiryMoment);
        if (!opensAgain(frozen))
            throw AppException(
                QStringLiteral("The pass has expired: frozen, it would end before it starts"));
        // Overwrites any earlier freeze dates; since the expiry was read from the stored document,
        // a second freeze pushes the already moved expiry back again.
        loaded.customFields[kValidFrom] = dayText(frozen.validFrom);
        loaded.customFields[kValidUntil] = dayText(frozen.validUntil);

        const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        auto storing =
            storeCustomFields(firestore, loaded, *apiKey, passId, now.toMSecsSinceEpoch());
        co_await std::move(storing);
        qInfo().noquote().nospace()
            << "Pass " << passId << " frozen successfully from "
            << startDate.toString(Qt::ISODateWithMs) << " for " << days << " days";
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error freezing pass:" << failure;
    throw AppException(QStringLiteral("Failed to freeze pass: ") + failure);
}

QCoro::Task<> PassFreezingService::_unfreeze(QPointer<platform::Firestore> firestore, Clock clock,
                                             std::optional<QString> apiKey, QString passId)
{
    QString failure;
    try {
        auto loading = loadPass(firestore, apiKey, passId);
        LoadedPass loaded = co_await std::move(loading);
        const DocumentReader custom(loaded.customFields);
        const QVariant from = custom.value(kValidFrom);
        const QVariant until = custom.value(kValidUntil);
        // Only presence is checked here; readFreezeDate below rejects values of the wrong type.
        if (!from.isValid() || !until.isValid())
            throw AppException(QStringLiteral("Pass does not have freeze information"));

        const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        const QDate today = now.toLocalTime().date();
        const QDate fromDay = calendarDate(readFreezeDate(from));
        QDate untilDay = calendarDate(readFreezeDate(until));
        // The days still ahead of the freeze's end are given back; an ended freeze keeps its
        // expiry.
        const qint64 remaining = today.daysTo(fromDay);
        // Example: today is day 10 and validFrom is day 15, so remaining is 5 and validUntil moves
        // 5 days earlier. When validFrom is today or past, remaining is 0 or less and validUntil
        // is only rewritten in day form.
        if (remaining > 0)
            untilDay = untilDay.addDays(-remaining);
        loaded.customFields[kValidUntil] = dayText(untilDay);
        // With validFrom set to today, isPassCurrentlyFrozen gives false at once, since today is
        // not before itself.
        loaded.customFields[kValidFrom] = dayText(today);

        auto storing =
            storeCustomFields(firestore, loaded, *apiKey, passId, now.toMSecsSinceEpoch());
        co_await std::move(storing);
        qInfo().noquote().nospace()
            << "Pass " << passId << " unfrozen successfully. New validUntil: " << dayText(untilDay);
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error unfreezing pass:" << failure;
    throw AppException(QStringLiteral("Failed to unfreeze pass: ") + failure);
}
