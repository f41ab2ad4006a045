#pragma once

#include "models/membership_plan.h"
#include "services/store_access.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// The account's membership plans ("membership_plans" documents), keyed by the account's id (the
// effective user id), so that an employee's desk sells its owner's plans and the plans it adds
// are the owner's. A plan is never deleted: deleting sets "isActive" false, and lists hold only
// active plans. Each operation first waits for a user-data load that is under way.
//
// Every operation fails with AppException "Failed to <action> membership plan(s): " followed by
// the cause's text form; without a signed-in user or a loaded account the cause is "User not
// authenticated", so the message reads "Failed to fetch membership plans: Exception: User not
// authenticated".
//
// Event-loop thread only. The service is a cheap value; a running task keeps its own copy of the
// handles, so the service may be a temporary.
class MembershipService
{
public:
    explicit MembershipService(StoreAccess access = StoreAccess());

    // The account's active plans, oldest "created" first.
    QCoro::Task<QList<MembershipPlan>> getMembershipPlans() const;
    // Writes the plan with "userId" the account's id, "created" now and "isActive" true (the
    // plan's own id, created time and active flag are not used); gives the new document's id.
    QCoro::Task<QString> createMembershipPlan(MembershipPlan plan) const;
    // Replaces every field of planId with the plan's, "updated" now and "userId" the account's id.
    // Fails (NOT_FOUND) when the document does not exist.
    QCoro::Task<> updateMembershipPlan(QString planId, MembershipPlan plan) const;
    // Soft delete: "isActive" false and "updated" now; the document stays.
    QCoro::Task<> deleteMembershipPlan(QString planId) const;

private:
    static QCoro::Task<QList<MembershipPlan>> _fetch(StoreAccess access);
    static QCoro::Task<QString> _create(StoreAccess access, MembershipPlan plan);
    static QCoro::Task<> _update(StoreAccess access, QString planId, MembershipPlan plan);
    static QCoro::Task<> _delete(StoreAccess access, QString planId);

    StoreAccess _access;
};
