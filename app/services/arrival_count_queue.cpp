#include "services/arrival_count_queue.h"

ArrivalCountQueue &ArrivalCountQueue::instance()
{
    static ArrivalCountQueue queue;
    return queue;
}

void ArrivalCountQueue::noteRead(const QString &passId, qint64 used, bool fromCache)
{
    Entry &entry = _entries[passId];
    if (fromCache && entry.knownFromStore)
        return; // the cache holds what the store said before this run's later answers
    entry.known = used;
    entry.knownFromStore = !fromCache;
}

QCoro::Task<bool> ArrivalCountQueue::run(QString passId, qint64 usedRead, Send send)
{
    const std::optional<toolkit::Completer<bool>> earlier = _entries[passId].last;
    toolkit::Completer<bool> mine;
    _entries[passId].last = mine;
    if (earlier) {
        auto wait = earlier->wait();
        co_await wait; // an earlier count never completes with an error
    }
    // Looked up again: reads and counts may have changed the entry while this count waited.
    const qint64 from = _entries[passId].known.value_or(usedRead);
    bool taken = false;
    try {
        auto sending = send(from);
        taken = co_await sending;
    } catch (...) {
        taken = false;
    }
    if (taken) {
        Entry &entry = _entries[passId];
        entry.known = from + 1;
        entry.knownFromStore = true;
    }
    mine.complete(taken);
    co_return taken;
}
