#pragma once

#include <QString>

#include <optional>

// Unit of a plan's duration. Stored in documents by value name ("day", ...); the order of
// declaration is the order of matching.
enum class DurationUnit { day, week, month, year };

// The value name as stored: "day", "week", "month", "year".
QString durationUnitName(DurationUnit unit);

// The text form: "DurationUnit." followed by the value name.
QString durationUnitText(DurationUnit unit);

// The value whose name equals the text exactly (case-sensitive), or none.
std::optional<DurationUnit> durationUnitFromName(const QString &name);
