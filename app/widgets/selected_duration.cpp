/*
 * Keeps a chosen period, with optional custom dates, and turns it into a concrete range of dates.
 * getDateRange reads today from the given clock, or from DateFormatter::now() when no clock is
 * given, and expands the period into a start at midnight and an end at the last millisecond of a
 * day. Each instance, including those made by copyWith, takes the next value of a process-wide
 * counter as its serial.
 */
#include "widgets/selected_duration.h"

#include "utils/date_formatter.h"

#include <atomic>

namespace {

quint64 nextSerial()
{
    // The counter is atomic, so serials stay unique across threads; the first one is 1.
    static std::atomic<quint64> serial{0};
    return ++serial;
}

} // namespace

SelectedDuration::SelectedDuration(DurationPeriod period, std::optional<QDateTime> startDate,
                                   std::optional<QDateTime> endDate)
    : _period(period)
    , _startDate(std::move(startDate))
    , _endDate(std::move(endDate))
    , _serial(nextSerial())
{
}

SelectedDuration SelectedDuration::copyWith(std::optional<QDateTime> startDate,
                                            std::optional<QDateTime> endDate) const
{
    // Keeps the period and replaces only the dates that are given. Because it goes through the
    // constructor, the copy gets a new serial.
    return SelectedDuration(_period, startDate ? startDate : _startDate,
                            endDate ? endDate : _endDate);
}

QDateTime SelectedDuration::dayStart(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

QDateTime SelectedDuration::dayEnd(const QDate &date)
{
    // Ends at 23:59:59.999, so a range includes its whole last day.
    return QDateTime(date, QTime(23, 59, 59, 999));
}

DateRange SelectedDuration::getDateRange(const Clock &clock) const
{
    if (_period == DurationPeriod::custom)
        return {_startDate, _endDate};
    const QDate today = (clock ? clock() : DateFormatter::now()).toLocalTime().date();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const int weekday = today.dayOfWeek(); // 1 = Monday ... 7 = Sunday
    switch (_period) {
    case DurationPeriod::today:
        return {dayStart(today), dayEnd(today)};
    case DurationPeriod::yesterday:
        return {dayStart(today.addDays(-1)), dayEnd(today.addDays(-1))};
    case DurationPeriod::currentWeek:
        // On a Wednesday, weekday 3 gives today minus 2 days, which is that week's Monday.
        return {dayStart(today.addDays(1 - weekday)), dayEnd(today)};
    case DurationPeriod::previousWeek: {
        // On Sunday the 14th, weekday 7 gives 14 − 13 = the 1st, the Monday before that week's
        // Monday on the 8th.
        const QDate monday = today.addDays(-(weekday + 6));
        return {dayStart(monday), dayEnd(monday.addDays(6))};
    }
    case DurationPeriod::currentMonth:
        return {dayStart(firstOfMonth), dayEnd(firstOfMonth.addMonths(1).addDays(-1))};
    case DurationPeriod::previousMonth:
        return {dayStart(firstOfMonth.addMonths(-1)), dayEnd(firstOfMonth.addDays(-1))};
    case DurationPeriod::last7Days:
        // The range spans eight calendar days, today included.
        return {dayStart(today.addDays(-7)), dayEnd(today)};
    case DurationPeriod::last30Days:
        return {dayStart(today.addDays(-30)), dayEnd(today)};
    case DurationPeriod::custom:
        break;
    }
    return {_startDate, _endDate};
}
