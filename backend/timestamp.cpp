/*
 * Converts a Timestamp to and from QDateTime and RFC 3339 text; toDateTime keeps only whole
 * milliseconds, and parse accepts nothing its pattern does not match.
 */
#include "backend/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace backend {

Timestamp Timestamp::fromDateTime(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    // Division truncates toward zero, so before the epoch the remainder is negative; this borrows
    // a second, e.g. -1500 ms gives -2 s and 500,000,000 ns.
    qint64 rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return {seconds, static_cast<int>(rest * 1000000)};
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, QTimeZone::utc());
}

QString Timestamp::toRfc3339() const
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    // The fraction always has nine digits, so 5 ns prints as ".000000005".
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(nanoseconds, 9, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

Timestamp Timestamp::parse(const QString &text, bool *ok)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const auto match = form.match(text);
    if (ok)
        *ok = false;
    if (!match.hasMatch())
        return {};
    QDateTime base = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!base.isValid())
        return {};
    base.setTimeZone(QTimeZone::utc());
    qint64 seconds = base.toSecsSinceEpoch();
    const QString zone = match.captured(3);
    if (zone != QLatin1String("Z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        // The offset is subtracted to reach UTC: "12:00:00+02:00" gives 10:00:00 UTC.
        seconds -= sign * (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60);
    }
    const QString fraction = match.captured(2);
    // Right padding scales the digits to nanoseconds: ".5" gives 500000000.
    const int nanos = fraction.isEmpty() ? 0 : fraction.leftJustified(9, QLatin1Char('0')).toInt();
    if (ok)
        *ok = true;
    return {seconds, nanos};
}

} // namespace backend
