#include "services/arrival_count_queue.h"

#include <algorithm>

ArrivalCountQueue &ArrivalCountQueue::instance()
{
    static ArrivalCountQueue queue;
    return queue;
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
    // Looked up again: the table may have changed while this count waited.
    const std::optional<qint64> lastSent = _entries[passId].lastSent;
    const qint64 from = std::max(usedRead, lastSent.value_or(usedRead));
    bool taken = false;
    try {
        auto sending = send(from);
        taken = co_await sending;
    } catch (...) {
        taken = false;
    }
    if (taken) {
        Entry &entry = _entries[passId];
        entry.lastSent = std::max(entry.lastSent.value_or(from + 1), from + 1);
    }
    mine.complete(taken);
    co_return taken;
}
