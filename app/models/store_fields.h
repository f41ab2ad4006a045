#pragma once

#include <QString>

// Field names of the store's documents that several sources read or write, so that each is
// spelled once. Namespace-scoped (not file-scope copies) so sources can share a unity batch.
namespace StoreField {

inline const QString kId = QStringLiteral("id");
inline const QString kUserId = QStringLiteral("userId");
inline const QString kMemberId = QStringLiteral("memberId");
inline const QString kCreated = QStringLiteral("created");
inline const QString kUpdated = QStringLiteral("updated");
inline const QString kIsActive = QStringLiteral("isActive");
// A pass's map of its own values, and the keys in it.
inline const QString kCustomFields = QStringLiteral("customFields");
inline const QString kValidFrom = QStringLiteral("validFrom");
inline const QString kValidUntil = QStringLiteral("validUntil");
inline const QString kMembershipType = QStringLiteral("membershipType");
inline const QString kArrivals = QStringLiteral("membershipArrivals");
inline const QString kMaxArrivals = QStringLiteral("membershipMaxArrivals");

} // namespace StoreField
