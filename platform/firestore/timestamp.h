#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QTimeZone>

#include <compare>

namespace platform {

// A point in time as the document store keeps it: seconds since the Unix epoch (UTC) and
// 0..999,999,999 nanoseconds. Stored in a field as QVariant::fromValue(Timestamp).
struct Timestamp
{
    qint64 seconds = 0;
    int nanoseconds = 0;

    static Timestamp fromDateTime(const QDateTime &time)
    {
        const qint64 ms = time.toMSecsSinceEpoch();
        const qint64 s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return {s, static_cast<int>((ms - s * 1000) * 1000000)};
    }
    static Timestamp now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }
    // seconds * 1000 + nanoseconds / 1,000,000, the division truncated. The store keeps the years
    // 1 to 9999, far inside the range where this cannot overflow.
    qint64 toMilliseconds() const { return seconds * 1000 + nanoseconds / 1000000; }
    QDateTime toDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(toMilliseconds(), QTimeZone::utc());
    }

    friend auto operator<=>(const Timestamp &, const Timestamp &) = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Timestamp)
