#pragma once

#include "models/location.h"
#include "models/scan_event.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/query.h"
#include "services/member_name_cache.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

// The pages of the entry logs: one page of kPageSize documents read across the queries of a
// period (ScanEventsService::rangeQueries, read one after the other), and the names its events
// are shown with. Stateless; every argument is a copy, so the screen may go while a call runs.
class EntryLogPages
{
public:
    static constexpr int kPageSize = 10;

    // Where the next page starts: the query `phase` of the list, after `last` when set.
    struct Cursor
    {
        int phase = 0;
        std::optional<platform::DocumentSnapshot> last;
    };
    struct Page
    {
        QList<platform::DocumentSnapshot> docs;
        Cursor next;
        // The page came back full: more may follow.
        bool hasMore = false;
    };

    // The page that `cursor`'s query answered with `docs`, filled up from the later queries.
    static QCoro::Task<Page> complete(QList<platform::Query> queries, Cursor cursor,
                                      QList<platform::DocumentSnapshot> docs);

    // Copies of the events with a member name (for an event with a member id and no stored
    // name, by `names`) and a location name (from `locations`, when the event has none).
    static QCoro::Task<QList<ScanEvent>> enrich(QList<ScanEvent> events, MemberNameCache names,
                                                QList<Location> locations);
};
