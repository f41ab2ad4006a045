#pragma once

#include "toolkit/completer.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Runs the arrival counts of one pass one after another and chooses the count each one starts
// from, so that two quick scans of the same pass cannot both send the same new count, and a
// count that went down (a renewal stores "0") is counted from again.
//
// The count a send starts from is the newest that this run knows of the pass: the count read by
// the latest scan, or the count the pass service took from this run after that read, whichever
// came last. A count read from the local cache (the store not answering) is older than what the
// store or the pass service answered this run, so it only counts while nothing newer is known.
// Counts of different passes run side by side.
//
// Event-loop thread only. The process's queue lives for the whole run.
class ArrivalCountQueue
{
public:
    // Sends one count: given the used count to start from, sends that plus one and answers
    // whether the pass service took it. May throw (counted as not taken).
    using Send = std::function<QCoro::Task<bool>(qint64 usedFrom)>;

    static ArrivalCountQueue &instance();

    // A scan read `used` as the pass's stored count, now (fromCache: answered by the local cache
    // and not by the store). Call it when the read arrives, before the scan awaits anything else.
    void noteRead(const QString &passId, qint64 used, bool fromCache = false);

    // Waits for the earlier counts of passId, then calls send once with the newest known count
    // (usedRead when no read of the pass was noted). Never throws.
    QCoro::Task<bool> run(QString passId, qint64 usedRead, Send send);

private:
    struct Entry
    {
        std::optional<toolkit::Completer<bool>> last;
        std::optional<qint64> known; // the newest count known for the pass
        bool knownFromStore = false; // known comes from the store or the pass service
    };
    QHash<QString, Entry> _entries;
};
