/*
 * Parses ISO 8601 date-times with one regular expression and writes a date-time as local ISO text
 * without an offset.
 */
#include "utils/iso_date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> IsoDateTime::parse(const QString &text, QString *error)
{
    // Captures 1–3 hold a signed 4-to-6-digit year, the month and the day; 4–7 the optional time
    // with seconds and fraction; 8 a 'Z'; 9–11 a numeric offset, whose colon is optional.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})"
                       "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?)?"
                       "\\s*(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    auto fail = [&](const QString &reason) -> std::optional<QDateTime> {
        if (error)
            *error = reason + QStringLiteral(": ") + text;
        return std::nullopt;
    };
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return fail(QStringLiteral("Invalid date format"));

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return fail(QStringLiteral("Invalid date"));

    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (m.hasCaptured(4)) {
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        if (m.hasCaptured(7))
            millisecond = m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    }
    const QTime time(hour, minute, second, millisecond);
    // Hour 24 or minute 60 match the pattern but fail here.
    if (!time.isValid())
        return fail(QStringLiteral("Invalid time"));

    if (m.hasCaptured(8))
        return QDateTime(date, time, QTimeZone::utc());
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return fail(QStringLiteral("Invalid time zone offset"));
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // "+05:30" gives 19800 seconds east of UTC.
        return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    // Without a zone, the fields are taken as local time.
    return QDateTime(date, time);
}

QString IsoDateTime::localText(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
