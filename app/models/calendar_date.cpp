#include "models/calendar_date.h"

QDate CalendarDate::normalised(qint64 year, qint64 month, qint64 day)
{
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = months >= 0 ? months / 12 : (months - 11) / 12;
    const int m = int(months - y * 12) + 1;
    return QDate(int(y), m, 1).addDays(day - 1);
}

QDateTime CalendarDate::localMidnight(const QDate &date)
{
    const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
    if (midnight.isValid() || !date.isValid())
        return midnight;
    // The clock jumps over 00:00 on this day (America/Santiago moves 00:00 to 01:00): the day
    // starts where the jump lands. Real jumps end on a whole minute.
    for (int minute = 1; minute < 24 * 60; ++minute) {
        const QDateTime first(date, QTime(0, 0).addSecs(minute * 60), Qt::LocalTime);
        if (first.isValid())
            return first;
    }
    return midnight;
}

QDateTime CalendarDate::monthsLater(const QDate &date, qint64 months)
{
    return localMidnight(normalised(date.year(), qint64(date.month()) + months, date.day()));
}

QDateTime CalendarDate::yearsLater(const QDate &date, qint64 years)
{
    return localMidnight(normalised(qint64(date.year()) + years, date.month(), date.day()));
}
