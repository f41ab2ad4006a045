#pragma once

#include "toolkit/completer.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Runs the arrival counts of one pass one after another, so that two quick scans of the same
// pass cannot both send the same new count: each count starts after the earlier ones of that
// pass have ended, from the larger of the count read at its scan and the last count the pass
// service took for that pass in this run. Counts of different passes run side by side.
//
// Event-loop thread only. The process's queue lives for the whole run.
class ArrivalCountQueue
{
public:
    // Sends one count: given the used count to start from, sends that plus one and answers
    // whether the pass service took it. May throw (counted as not taken).
    using Send = std::function<QCoro::Task<bool>(qint64 usedFrom)>;

    static ArrivalCountQueue &instance();

    // Waits for the earlier counts of passId, then calls send once. Never throws.
    QCoro::Task<bool> run(QString passId, qint64 usedRead, Send send);

private:
    struct Entry
    {
        std::optional<toolkit::Completer<bool>> last;
        std::optional<qint64> lastSent;
    };
    QHash<QString, Entry> _entries;
};
