#include "screens/membership_plans/edit_membership_plan_dialog.h"

#include "services/membership_service.h"
#include "services/store_access.h"
#include "toolkit/text_box.h"

EditMembershipPlanDialog::EditMembershipPlanDialog(MembershipPlan plan,
                                                   std::function<void()> onPlanUpdated,
                                                   QWidget *parent)
    : MembershipPlanDialog(true, parent)
    , _plan(std::move(plan))
    , _onPlanUpdated(std::move(onPlanUpdated))
{
    nameField()->setText(_plan.name());
    descriptionField()->setText(_plan.description());
    quantityField()->setText(_plan.quantity() ? QString::number(*_plan.quantity()) : QString());
    durationField()->setText(QString::number(_plan.duration()));
    _selectedType = _plan.type();
    _setSelectedDurationUnit(_plan.durationUnit());
    // Shows the type's section without emptying the arrivals just filled in.
    const QString quantity = quantityField()->text();
    selectType(_plan.type());
    quantityField()->setText(quantity);
}

QCoro::Task<> EditMembershipPlanDialog::_store()
{
    const StoreAccess access;
    MembershipPlan plan(_plan.id(), _trimmedName(), _trimmedDescription(), _selectedType,
                        _durationForSave(), _selectedDurationUnit, _quantityForSave(),
                        _plan.price(), _plan.created(), access.now(), _plan.isActive(),
                        _plan.userId());
    auto updating = MembershipService(access).updateMembershipPlan(_plan.id(), std::move(plan));
    co_await std::move(updating);
}

const char *EditMembershipPlanDialog::_successText() const
{
    return "Membership plan updated successfully";
}

const char *EditMembershipPlanDialog::_failurePrefix() const
{
    return "Failed to update membership plan: ";
}
