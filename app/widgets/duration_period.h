#pragma once

#include <QList>
#include <QString>

class QWidget;

// The kinds of reporting period the billing, entry-log and employee-session screens offer. The
// order and the value names are stable (they appear in logs as "DurationPeriod.<name>").
enum class DurationPeriod {
    today,
    yesterday,
    currentWeek,
    previousWeek,
    currentMonth,
    previousMonth,
    last7Days,
    last30Days,
    custom,
};

// "DurationPeriod." followed by the value's name.
QString durationPeriodText(DurationPeriod period);

// The label in the language of the localisation above `context` (English without one).
QString durationPeriodLabel(DurationPeriod period, const QWidget *context);

// The periods one picker offers, in its order.
struct DurationPickerConfig
{
    QList<DurationPeriod> periods;

    static DurationPickerConfig billing();
    static DurationPickerConfig entryLogs();
    static DurationPickerConfig employeeDetails();
};
