#pragma once

#include "platform/firestore/query.h"
#include "widgets/selected_duration.h"

#include <QList>
#include <QString>

#include <optional>

class ScanEvent;
class UserDataProvider;

namespace platform {
class Firestore;
}

// The queries of the entry logs over "scan_events" and the desk's own filter of their results.
// Stateless; event-loop thread only.
class ScanEventsService
{
public:
    // Scan times up to this count as seconds, later ones as milliseconds.
    static constexpr qint64 kSecondsLimit = 1000000000000LL;

    // The account's scan events, newest "scanTime" first, of one location when locationId is
    // given and not empty. None without an effective user id. firestore null: the process's.
    static std::optional<platform::Query> buildBasicQuery(const UserDataProvider *userData,
                                                          const std::optional<QString> &locationId,
                                                          platform::Firestore *firestore = nullptr);

    // The base query narrowed to `range` inside the store, as the queries to read one after the
    // other: the events stored in milliseconds, then those stored in seconds (which sort after
    // every millisecond value), each with its bounds in its own unit. Either is left out when no
    // scan time of its unit can lie in the range.
    static QList<platform::Query> rangeQueries(const platform::Query &base, const DateRange &range);

    // The scan time in milliseconds, by kSecondsLimit.
    static qint64 scanTimeMs(qint64 scanTime);

    // The desk's filter: the location (when one is set and not empty) and the range, each bound
    // inclusive.
    static bool passesFilter(const ScanEvent &event, const std::optional<QString> &locationId,
                             const DateRange &range);
};
