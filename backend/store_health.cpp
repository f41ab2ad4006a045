/*
 * Keeps the latest answer times, at most kRecent of them, and derives how long to wait for a read
 * before using the cache. The wait is the median scaled by kSlowFactor, at least kQuickFloorMs,
 * and never above the read time-out.
 */
#include "backend/store_health.h"

#include <algorithm>

namespace backend {

void StoreHealth::answered(qint64 elapsedMs)
{
    // Negative times count as 0, and the oldest entries are dropped first.
    _recent.append(std::max<qint64>(0, elapsedMs));
    while (_recent.size() > kRecent)
        _recent.removeFirst();
}

int StoreHealth::cachedReadWaitMs(int readTimeoutMs) const
{
    if (_recent.isEmpty())
        return readTimeoutMs;
    QList<qint64> sorted = _recent;
    std::sort(sorted.begin(), sorted.end());
    // Picks the median; an even count takes the upper middle. For example, times {40, 10, 30} sort
    // to {10, 30, 40}, and index 1 gives 30.
    const qint64 typical = sorted.at(sorted.size() / 2);
    const qint64 wait = std::max<qint64>(kQuickFloorMs, typical * kSlowFactor);
    return int(std::min<qint64>(wait, readTimeoutMs));
}

} // namespace backend
