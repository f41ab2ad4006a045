/*
 * Maps the four duration units to and from their stored value names, and builds the qualified text
 * form from the same name.
 */
#include "models/duration_unit.h"

#include <array>

namespace {
// This is the lookup order for durationUnitFromName. The names are distinct, so at most one entry
// can match.
constexpr std::array<DurationUnit, 4> allUnits = {DurationUnit::day, DurationUnit::week,
                                                  DurationUnit::month, DurationUnit::year};
}

QString durationUnitName(DurationUnit unit)
{
    switch (unit) {
    case DurationUnit::day:
        return QStringLiteral("day");
    case DurationUnit::week:
        return QStringLiteral("week");
    case DurationUnit::month:
        return QStringLiteral("month");
    case DurationUnit::year:
        return QStringLiteral("year");
    }
    // Only reached for a value outside the four enumerators, such as one cast from an integer, and
    // it yields empty text.
    return {};
}

QString durationUnitText(DurationUnit unit)
{
    return QStringLiteral("DurationUnit.") + durationUnitName(unit);
}

std::optional<DurationUnit> durationUnitFromName(const QString &name)
{
    for (DurationUnit unit : allUnits) {
        if (durationUnitName(unit) == name)
            return unit;
    }
    return std::nullopt;
}
