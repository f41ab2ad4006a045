/*
 * Maps each DurationPeriod to a fixed name for durationPeriodText and to an English label that
 * durationPeriodLabel translates for a widget. It also defines the period lists of the three
 * pickers. Both switches name every enumerator; the return after each switch yields the custom
 * value for a number cast to the enum that matches no enumerator.
 */
#include "widgets/duration_period.h"

#include "l10n/app_localizations.h"

namespace {

const char *periodName(DurationPeriod period)
{
    switch (period) {
    case DurationPeriod::today:
        return "today";
    case DurationPeriod::yesterday:
        return "yesterday";
    case DurationPeriod::currentWeek:
        return "currentWeek";
    case DurationPeriod::previousWeek:
        return "previousWeek";
    case DurationPeriod::currentMonth:
        return "currentMonth";
    case DurationPeriod::previousMonth:
        return "previousMonth";
    case DurationPeriod::last7Days:
        return "last7Days";
    case DurationPeriod::last30Days:
        return "last30Days";
    case DurationPeriod::custom:
        return "custom";
    }
    return "custom";
}

const char *englishLabel(DurationPeriod period)
{
    switch (period) {
    case DurationPeriod::today:
        return QT_TRANSLATE_NOOP("Kivora", "Today");
    case DurationPeriod::yesterday:
        return QT_TRANSLATE_NOOP("Kivora", "Yesterday");
    case DurationPeriod::currentWeek:
        return QT_TRANSLATE_NOOP("Kivora", "Current Week");
    case DurationPeriod::previousWeek:
        return QT_TRANSLATE_NOOP("Kivora", "Previous Week");
    case DurationPeriod::currentMonth:
        return QT_TRANSLATE_NOOP("Kivora", "Current Month");
    case DurationPeriod::previousMonth:
        return QT_TRANSLATE_NOOP("Kivora", "Previous Month");
    case DurationPeriod::last7Days:
        return QT_TRANSLATE_NOOP("Kivora", "Last 7 Days");
    case DurationPeriod::last30Days:
        return QT_TRANSLATE_NOOP("Kivora", "Last 30 Days");
    case DurationPeriod::custom:
        return QT_TRANSLATE_NOOP("Kivora", "Custom Period");
    }
    return QT_TRANSLATE_NOOP("Kivora", "Custom Period");
}

} // namespace

QString durationPeriodText(DurationPeriod period)
{
    // For example, DurationPeriod::last7Days gives "DurationPeriod.last7Days".
    return QStringLiteral("DurationPeriod.") + QLatin1String(periodName(period));
}

QString durationPeriodLabel(DurationPeriod period, const QWidget *context)
{
    // The English text from englishLabel is the lookup key, so it must stay identical to the
    // string marked with QT_TRANSLATE_NOOP.
    return AppLocalizations::textAt(context, englishLabel(period));
}

DurationPickerConfig DurationPickerConfig::billing()
{
    using P = DurationPeriod;
    // Billing offers every period except the two week periods, and this order is the order of the
    // items in the combo.
    return {{P::today, P::yesterday, P::last7Days, P::last30Days, P::currentMonth, P::previousMonth,
             P::custom}};
}

DurationPickerConfig DurationPickerConfig::entryLogs()
{
    using P = DurationPeriod;
    // Entry logs leave out previousMonth as well as both week periods.
    return {{P::today, P::yesterday, P::last7Days, P::last30Days, P::currentMonth, P::custom}};
}

DurationPickerConfig DurationPickerConfig::employeeDetails()
{
    using P = DurationPeriod;
    // Only this list includes the week periods, and it starts with the two month periods instead
    // of today.
    return {{P::currentMonth, P::previousMonth, P::currentWeek, P::previousWeek, P::last30Days,
             P::custom}};
}
