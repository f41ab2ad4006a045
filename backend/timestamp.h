#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>

namespace backend {

// A point in time as the document store keeps it: seconds since the Unix epoch (UTC) and
// 0..999,999,999 nanoseconds.
struct Timestamp
{
    qint64 seconds = 0;
    int nanoseconds = 0;

    static Timestamp fromDateTime(const QDateTime &time);
    QDateTime toDateTime() const;
    // RFC 3339 with nanoseconds ("2024-01-31T12:00:00.123456789Z"); parse() gives nullopt-like
    // `ok == false` for anything else.
    QString toRfc3339() const;
    static Timestamp parse(const QString &text, bool *ok = nullptr);

    friend auto operator<=>(const Timestamp &, const Timestamp &) = default;
};

} // namespace backend

Q_DECLARE_METATYPE(backend::Timestamp)
