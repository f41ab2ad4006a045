#pragma once

#include <QList>

namespace backend {

// How long a read waits for the document store when the local cache could answer it instead.
//
// A store that stopped answering (a frozen server, a line that drops packets) looks like a slow
// one until the read time-out: the desk would keep a member waiting at the door for the whole
// of it before answering from the cache. So a read the cache can answer waits only a few times
// as long as the store's recent answers typically took (their median, so that one slow answer,
// such as one held up by an outage, changes nothing), at least kQuickFloorMs; a store that
// answers slowly (the hosted store over a poor line) raises that wait up to the full read
// time-out and so is still waited for. Until the store has answered at all, reads wait the full
// time-out.
//
// Plain value; main thread of its client.
class StoreHealth
{
public:
    static constexpr int kQuickFloorMs = 1500;
    static constexpr int kSlowFactor = 4;
    static constexpr int kRecent = 8;

    // One read the store answered, after `elapsedMs`.
    void answered(qint64 elapsedMs);

    // The wait for a read the cache can answer, at most readTimeoutMs.
    int cachedReadWaitMs(int readTimeoutMs) const;

private:
    QList<qint64> _recent; // the latest kRecent answer times, oldest first
};

} // namespace backend
