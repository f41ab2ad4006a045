#pragma once

#include "widgets/duration_period.h"

#include <QDateTime>

#include <functional>
#include <optional>

// The start and end of a reporting period, local date-times, each inclusive; either may be
// absent (a custom period not chosen yet).
struct DateRange
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

// A chosen reporting period, with its dates when it is custom. Immutable. It has identity, not
// value equality: a copy is the same selection (isSameAs), while every selection made anew, by
// the constructor or copyWith, is another one, even with equal fields.
class SelectedDuration
{
public:
    using Clock = std::function<QDateTime()>;

    explicit SelectedDuration(DurationPeriod period,
                              std::optional<QDateTime> startDate = std::nullopt,
                              std::optional<QDateTime> endDate = std::nullopt);

    DurationPeriod period() const { return _period; }
    const std::optional<QDateTime> &startDate() const { return _startDate; }
    const std::optional<QDateTime> &endDate() const { return _endDate; }

    bool isSameAs(const SelectedDuration &other) const { return _serial == other._serial; }

    // The period's local range for "now" read from `clock` (DateFormatter::now() when empty) at
    // each call. Every day runs from 00:00:00.000 to 23:59:59.999 and days are counted on the
    // calendar, so a clock change in between moves no bound. Custom: the stored dates as they
    // are.
    DateRange getDateRange(const Clock &clock = {}) const;

    // A new selection of the same period, each date replaced only where one is given.
    SelectedDuration copyWith(std::optional<QDateTime> startDate = std::nullopt,
                              std::optional<QDateTime> endDate = std::nullopt) const;

    // The first and the last instant of a local calendar date.
    static QDateTime dayStart(const QDate &date);
    static QDateTime dayEnd(const QDate &date);

private:
    DurationPeriod _period;
    std::optional<QDateTime> _startDate;
    std::optional<QDateTime> _endDate;
    quint64 _serial;
};
