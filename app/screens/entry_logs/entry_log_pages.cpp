/*
 * Builds one page of entry-log documents across an ordered list of queries, and fills in display
 * names for scan events. complete starts from the documents the cursor's query already returned
 * and, while the page has fewer than kPageSize, reads the later queries in turn for only the
 * remaining count, moving the cursor along. enrich returns copies of the events, with member names
 * awaited from the name cache and location names looked up in a list. Both take every argument by
 * value and keep no state between calls.
 */
#include "screens/entry_logs/entry_log_pages.h"

#include "models/location.h"

QCoro::Task<EntryLogPages::Page> EntryLogPages::complete(QList<platform::Query> queries,
                                                         Cursor cursor,
                                                         QList<platform::DocumentSnapshot> docs)
{
    Page page;
    page.docs = std::move(docs);
    if (!page.docs.isEmpty())
        cursor.last = page.docs.last();
    // Example: phase 0 gave 6 documents, so phase 1 is asked for 4; if it returns 4 the page is
    // full and the loop ends, and if it returns none, phase 2 is asked for 4. The loop also ends
    // when no later query remains.
    while (page.docs.size() < kPageSize && cursor.phase + 1 < queries.size()) {
        // Moving to a new phase clears last, so that phase is read from its beginning.
        cursor = Cursor{cursor.phase + 1, std::nullopt};
        auto reading = queries.at(cursor.phase).limit(kPageSize - page.docs.size()).get();
        const platform::QuerySnapshot more = co_await reading;
        page.docs.append(more.docs);
        if (!more.docs.isEmpty())
            cursor.last = more.docs.last();
    }
    // A page that comes up short after the last query means nothing remains; a full page only may
    // have more, and the next read can still come back empty.
    page.hasMore = page.docs.size() == kPageSize;
    // next holds the last phase read and its last document, where the following page resumes.
    page.next = cursor;
    co_return page;
}

QCoro::Task<QList<ScanEvent>> EntryLogPages::enrich(QList<ScanEvent> events, MemberNameCache names,
                                                    QList<Location> locations)
{
    QList<ScanEvent> enriched;
    enriched.reserve(events.size());
    for (const ScanEvent &event : events) {
        std::optional<QString> memberName = event.memberName();
        // Only events with a member id and no stored name go to the cache, awaited one after
        // another.
        if (event.memberId() && !memberName) {
            auto naming = names.nameOf(event.passId(), event.templateId());
            memberName = co_await naming;
        }
        std::optional<QString> locationName = event.locationName();
        if (event.locationId() && !locationName) {
            // A linear search by id where the first match wins; with no match the location name
            // stays unset.
            for (const Location &location : locations) {
                if (location.id() == *event.locationId()) {
                    locationName = location.name();
                    break;
                }
            }
        }
        // The event is rebuilt with every field copied unchanged except the two names.
        enriched.append(ScanEvent(event.id(), event.userId(), event.passId(), event.templateId(),
                                  event.memberId(), memberName, event.isValid(),
                                  event.redemptionValue(), event.scanTime(), event.scanMode(),
                                  event.locationId(), locationName, event.validationDetails()));
    }
    co_return enriched;
}
