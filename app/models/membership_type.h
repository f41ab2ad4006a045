#pragma once

#include <QString>

#include <optional>

// Kind of a membership plan. Stored in documents by value name ("timeOnly", ...); the order of
// declaration is the order of the stored list and of matching.
enum class MembershipType { timeOnly, timeWithQuantity, employee };

// The value name as stored: "timeOnly", "timeWithQuantity", "employee".
QString membershipTypeName(MembershipType type);

// The text form: "MembershipType." followed by the value name.
QString membershipTypeText(MembershipType type);

// The value whose name equals the text exactly (case-sensitive), or none.
std::optional<MembershipType> membershipTypeFromName(const QString &name);
