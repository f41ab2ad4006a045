/*
 * Maps the three membership types to and from their stored value names and builds the qualified
 * text form.
 */
#include "models/membership_type.h"

#include <array>

namespace {
// This is the matching order for membershipTypeFromName. The comparison is exact, so "TimeOnly"
// matches nothing.
constexpr std::array<MembershipType, 3> kMembershipTypes = {
    MembershipType::timeOnly, MembershipType::timeWithQuantity, MembershipType::employee};
}

QString membershipTypeName(MembershipType type)
{
    switch (type) {
    case MembershipType::timeOnly:
        return QStringLiteral("timeOnly");
    case MembershipType::timeWithQuantity:
        return QStringLiteral("timeWithQuantity");
    case MembershipType::employee:
        return QStringLiteral("employee");
    }
    // Only reached for a value outside the enumerators, and it gives empty text.
    return {};
}

QString membershipTypeText(MembershipType type)
{
    return QStringLiteral("MembershipType.") + membershipTypeName(type);
}

std::optional<MembershipType> membershipTypeFromName(const QString &name)
{
    for (MembershipType type : kMembershipTypes) {
        if (membershipTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}
