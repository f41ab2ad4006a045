/*
 * Creates a new plan from the shared form. _store builds the plan from the fields and awaits the
 * service's create call, while the base dialog drives the busy state, the messages and the
 * callback.
 */
#include "screens/membership_plans/add_membership_plan_dialog.h"

#include "models/app_exception.h"
#include "services/membership_service.h"
#include "services/store_access.h"
#include "toolkit/text_box.h"

AddMembershipPlanDialog::AddMembershipPlanDialog(std::function<void()> onPlanAdded, QWidget *parent)
    : MembershipPlanDialog(false, parent)
    , _onPlanAdded(std::move(onPlanAdded))
{
    durationField()->setText(QStringLiteral("1"));
}

QCoro::Task<> AddMembershipPlanDialog::_store()
{
    const StoreAccess access;
    const std::optional<QString> owner = access.signInId();
    // Saving needs a signed-in user, whose id is stored as the plan's owner.
    if (!owner)
        throw AppException(QStringLiteral("User not authenticated"));
    // Employee plans hide the duration field, so they always store a duration of 1.
    const int duration = _selectedType == MembershipType::employee ? 1 : _durationForSave();
    MembershipPlan plan(QString(), _trimmedName(), _trimmedDescription(), _selectedType, duration,
                        _selectedDurationUnit, _quantityForSave(), 0, access.now(), std::nullopt,
                        true, *owner);
    auto creating = MembershipService(access).createMembershipPlan(std::move(plan));
    co_await std::move(creating);
}

const char *AddMembershipPlanDialog::_successText() const
{
    return QT_TRANSLATE_NOOP("Kivora", "Membership plan created successfully");
}

const char *AddMembershipPlanDialog::_failurePrefix() const
{
    return QT_TRANSLATE_NOOP("Kivora", "Failed to create membership plan: ");
}
