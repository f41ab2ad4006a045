#pragma once

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

// Calendar arithmetic of the membership dates: a local date built from (year, month, day)
// numbers whose overflow runs on into the next month or year, and local midnights.
class CalendarDate
{
public:
    // (2025, 2, 31) is 3 March 2025; month 13 is January of the next year; (2025, 2, 29) is
    // 1 March 2025.
    static QDate normalised(qint64 year, qint64 month, qint64 day);

    // The local midnight that starts date (on a day without one, the first moment of the day).
    static QDateTime localMidnight(const QDate &date);

    // The local midnight of (year of date, month of date + months, day of date), normalised.
    static QDateTime monthsLater(const QDate &date, qint64 months);
    // The local midnight of (year of date + years, month of date, day of date), normalised.
    static QDateTime yearsLater(const QDate &date, qint64 years);
};
