/*
 * Builds the entry logs' store queries over "scan_events" and applies the same rules to events
 * already read. A scanTime may be stored in seconds or in milliseconds. kSecondsLimit separates
 * the two: rangeQueries() splits one date range into a query per unit, and scanTimeMs() converts
 * any stored value for passesFilter(). buildBasicQuery() supplies the base query that
 * rangeQueries() narrows.
 */
#include "services/scan_events_service.h"

#include "models/scan_event.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/firestore.h"
#include "providers/user_data_provider.h"

#include <QDebug>

#include <algorithm>

namespace {

// Prefix of every debug line written by buildBasicQuery().
const char *const kLog = "ScanEventsService.buildBasicQuery:";

// Whole seconds at or after ms, and at or before it.
qint64 secondsUp(qint64 ms)
{
    // Rounds toward the later second: 1500 ms gives 2 and -1500 ms gives -1, while secondsDown
    // gives 1 and -2.
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}
qint64 secondsDown(qint64 ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

std::optional<platform::Query>
ScanEventsService::buildBasicQuery(const UserDataProvider *userData,
                                   const std::optional<QString> &locationId,
                                   platform::Firestore *firestore)
{
    const std::optional<QString> userId =
        userData ? userData->effectiveUserId() : std::optional<QString>();
    qDebug().noquote() << kLog << "effective user id" << userId.value_or(QStringLiteral("none"));
    // A missing or empty id gives no query at all, never a query without the userId condition.
    if (!userId || userId->isEmpty()) {
        qDebug().noquote() << kLog << "no effective user id, no query";
        return std::nullopt;
    }
    platform::Firestore *store = firestore ? firestore : platform::Firestore::instance();
    platform::Query query = store->collection(QStringLiteral("scan_events"))
                                .whereEqualTo(QStringLiteral("userId"), *userId)
                                .orderBy(QStringLiteral("scanTime"), true);
    qDebug().noquote() << kLog << "ordered by scanTime, newest first";
    // If adding the location condition throws, the account's query is rebuilt and returned without
    // it.
    if (locationId && !locationId->isEmpty()) {
        try {
            query = query.whereEqualTo(QStringLiteral("locationId"), *locationId);
            qDebug().noquote() << kLog << "location" << *locationId;
        } catch (const std::exception &e) {
            qDebug().noquote() << kLog
                               << "location filter failed, building without it:" << e.what();
            query = store->collection(QStringLiteral("scan_events"))
                        .whereEqualTo(QStringLiteral("userId"), *userId)
                        .orderBy(QStringLiteral("scanTime"), true);
        }
    }
    return query;
}

QList<platform::Query> ScanEventsService::rangeQueries(const platform::Query &base,
                                                       const DateRange &range)
{
    using Op = platform::Query::Op;
    const QString field = QStringLiteral("scanTime");
    const bool hasStart = range.start.has_value();
    const bool hasEnd = range.end.has_value();
    const qint64 startMs = hasStart ? range.start->toMSecsSinceEpoch() : 0;
    const qint64 endMs = hasEnd ? range.end->toMSecsSinceEpoch() : 0;
    QList<platform::Query> queries;

    // Millisecond values start just above kSecondsLimit. For example, start 1,700,000,000,000 and
    // end 1,700,000,500,000 give a millisecond query over exactly those bounds.
    const qint64 msLow = hasStart ? std::max(startMs, kSecondsLimit + 1) : kSecondsLimit + 1;
    if (!hasEnd || endMs >= msLow) {
        platform::Query ms = base.where(field, Op::GreaterThanOrEqual, msLow);
        if (hasEnd)
            ms = ms.where(field, Op::LessThanOrEqual, endMs);
        queries.append(ms);
    }
    // With the same range, the seconds query covers secondsUp(start) = 1,700,000,000 to
    // secondsDown(end) = 1,700,000,500. Without a start it has no lower bound and is always added;
    // with one, it is dropped when the low bound passes the high one.
    const qint64 secondsHigh = hasEnd ? std::min(secondsDown(endMs), kSecondsLimit) : kSecondsLimit;
    const qint64 secondsLow = hasStart ? secondsUp(startMs) : 0;
    if (!hasStart || secondsLow <= secondsHigh) {
        platform::Query seconds = base.where(field, Op::LessThanOrEqual, secondsHigh);
        if (hasStart)
            seconds = seconds.where(field, Op::GreaterThanOrEqual, secondsLow);
        queries.append(seconds);
    }
    return queries;
}

qint64 ScanEventsService::scanTimeMs(qint64 scanTime)
{
    // A value equal to kSecondsLimit still counts as seconds, matching rangeQueries' millisecond
    // lower bound of kSecondsLimit + 1. So 1,700,000,000 becomes 1,700,000,000,000.
    return scanTime <= kSecondsLimit ? scanTime * 1000 : scanTime;
}

bool ScanEventsService::passesFilter(const ScanEvent &event,
                                     const std::optional<QString> &locationId,
                                     const DateRange &range)
{
    // An event is kept when it matches the set location, or when no location or an empty one is
    // set.
    if (locationId && !locationId->isEmpty() && event.locationId() != *locationId)
        return false;
    if (!range.start && !range.end)
        return true;
    // Converted first, so an event stored in seconds is compared against the millisecond bounds
    // correctly.
    const qint64 at = scanTimeMs(event.scanTime());
    if (range.start && at < range.start->toMSecsSinceEpoch())
        return false;
    if (range.end && at > range.end->toMSecsSinceEpoch())
        return false;
    return true;
}
