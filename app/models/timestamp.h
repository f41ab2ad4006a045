#pragma once

#include <QMetaType>
#include <QtGlobal>

// The document store's own time value (documents written outside this application hold it).
// seconds since the Unix epoch plus nanoseconds within that second (0..999,999,999).
struct Timestamp
{
    qint64 seconds = 0;
    int nanoseconds = 0;

    // seconds * 1000 + nanoseconds / 1,000,000, the division truncated.
    qint64 toMilliseconds() const { return seconds * 1000 + nanoseconds / 1000000; }

    friend bool operator==(const Timestamp &, const Timestamp &) = default;
};

Q_DECLARE_METATYPE(Timestamp)
