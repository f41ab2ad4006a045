/*
 * Runs the four plan operations against the "membership_plans" collection. Each public method
 * hands a copy of the StoreAccess to a static coroutine, so the task keeps its own handles after
 * the service is gone. Every coroutine awaits waitForAccount before its try block, then requires
 * the account id, and only then touches the store. Any std::exception inside the try is logged and
 * rethrown through wrapped() as an AppException.
 */
#include "services/membership_service.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "models/store_fields.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "services/service_log.h"

#include <exception>

namespace {

const QString kPlans = QStringLiteral("membership_plans");
using StoreField::kCreated;
using StoreField::kIsActive;
using StoreField::kUpdated;
using StoreField::kUserId;

void membershipLog(const QString &line)
{
    serviceLog("MembershipService", line);
}

// The plans are the account's: an employee's desk reads and writes its owner's plans.
QString requireAccountId(const StoreAccess &access)
{
    // The account id is consulted only while someone is signed in. With no sign-in this throws,
    // even when an account id would be available.
    const std::optional<QString> id = access.signInId() ? access.accountId() : std::nullopt;
    if (!id)
        throw AppException(QStringLiteral("User not authenticated"));
    return *id;
}

// Logs "Error <action>: <cause>" and gives the failure the caller sees:
// "Failed to <failedAction>: <cause>".
AppException wrapped(const QString &action, const QString &failedAction,
                     const std::exception &error)
{
    const QString cause = errorText(error);
    membershipLog(QStringLiteral("Error ") + action + QStringLiteral(": ") + cause);
    // Example: the action "fetching membership plans" with a cause whose text is "Exception: User
    // not authenticated" logs "Error fetching membership plans: Exception: User not
    // authenticated". It gives the failure "Failed to fetch membership plans: Exception: User not
    // authenticated".
    return AppException(QStringLiteral("Failed to ") + failedAction + QStringLiteral(": ") + cause);
}

} // namespace

MembershipService::MembershipService(StoreAccess access)
    : _access(std::move(access))
{}

QCoro::Task<QList<MembershipPlan>> MembershipService::getMembershipPlans() const
{
    return _fetch(_access);
}

QCoro::Task<QString> MembershipService::createMembershipPlan(MembershipPlan plan) const
{
    return _create(_access, std::move(plan));
}

QCoro::Task<> MembershipService::updateMembershipPlan(QString planId, MembershipPlan plan) const
{
    return _update(_access, std::move(planId), std::move(plan));
}

QCoro::Task<> MembershipService::deleteMembershipPlan(QString planId) const
{
    return _delete(_access, std::move(planId));
}

QCoro::Task<QList<MembershipPlan>> MembershipService::_fetch(StoreAccess access)
{
    // This is awaited outside the try, so it is never wrapped. The account check below then sees
    // the result of a load that was under way.
    auto waiting = access.waitForAccount(); // never fails
    co_await std::move(waiting);
    try {
        const QString userId = requireAccountId(access);
        membershipLog(QStringLiteral("Fetching membership plans for user: ") + userId);
        // Only the account's active plans, ascending by "created". A throw while the query is
        // being built is caught below as well.
        auto reading = access.store()
                           ->collection(kPlans)
                           .whereEqualTo(kUserId, userId)
                           .whereEqualTo(kIsActive, true)
                           .orderBy(kCreated)
                           .get();
        const platform::QuerySnapshot snapshot = co_await std::move(reading);
        membershipLog(QStringLiteral("Retrieved %1 membership plans").arg(snapshot.size()));
        QList<MembershipPlan> plans;
        plans.reserve(snapshot.size());
        for (const platform::DocumentSnapshot &document : snapshot.docs)
            plans.append(MembershipPlan::fromFirestore(document.data(), document.id()));
        co_return plans;
    } catch (const std::exception &error) {
        throw wrapped(QStringLiteral("fetching membership plans"),
                      QStringLiteral("fetch membership plans"), error);
    }
}

QCoro::Task<QString> MembershipService::_create(StoreAccess access, MembershipPlan plan)
{
    auto waiting = access.waitForAccount(); // never fails
    co_await std::move(waiting);
    try {
        const QString userId = requireAccountId(access);
        membershipLog(QStringLiteral("Creating membership plan: ") + plan.name());
        QVariantMap data = plan.toFirestore();
        // These are inserted after toFirestore(), so they replace any values the plan's map held
        // for the same keys. This is why the plan's own created time and active flag never reach
        // the store.
        data.insert(kUserId, userId);
        data.insert(kCreated, access.now().toMSecsSinceEpoch());
        data.insert(kIsActive, true);
        // add() reads the collection again when the answer comes: it must outlive the call.
        const platform::CollectionReference plans = access.store()->collection(kPlans);
        auto adding = plans.add(std::move(data));
        const platform::DocumentReference added = co_await std::move(adding);
        membershipLog(QStringLiteral("Created membership plan with ID: ") + added.id());
        co_return added.id();
    } catch (const std::exception &error) {
        throw wrapped(QStringLiteral("creating membership plan"),
                      QStringLiteral("create membership plan"), error);
    }
}

QCoro::Task<> MembershipService::_update(StoreAccess access, QString planId, MembershipPlan plan)
{
    auto waiting = access.waitForAccount(); // never fails
    co_await std::move(waiting);
    try {
        const QString userId = requireAccountId(access);
        membershipLog(QStringLiteral("Updating membership plan: ") + planId);
        QVariantMap data = plan.toFirestore();
        data.insert(kUpdated, access.now().toMSecsSinceEpoch());
        // Only "updated" and "userId" are forced here; every other field is written as the plan's
        // toFirestore() gives it.
        data.insert(kUserId, userId);
        auto updating = access.document(kPlans, planId).update(std::move(data));
        co_await std::move(updating);
        membershipLog(QStringLiteral("Updated membership plan: ") + planId);
    } catch (const std::exception &error) {
        throw wrapped(QStringLiteral("updating membership plan"),
                      QStringLiteral("update membership plan"), error);
    }
}

QCoro::Task<> MembershipService::_delete(StoreAccess access, QString planId)
{
    auto waiting = access.waitForAccount(); // never fails
    co_await std::move(waiting);
    try {
        // The result is unused; the call only checks that an account is available, since the soft
        // delete writes no owner field.
        requireAccountId(access);
        membershipLog(QStringLiteral("Deleting membership plan: ") + planId);
        // Nothing is removed. The plan only drops out of the active-only query that _fetch runs.
        const QVariantMap change{{kIsActive, false}, {kUpdated, access.now().toMSecsSinceEpoch()}};
        auto updating = access.document(kPlans, planId).update(change);
        co_await std::move(updating);
        membershipLog(QStringLiteral("Deleted membership plan: ") + planId);
    } catch (const std::exception &error) {
        throw wrapped(QStringLiteral("deleting membership plan"),
                      QStringLiteral("delete membership plan"), error);
    }
}
