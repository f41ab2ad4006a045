#include "screens/membership_plans/edit_membership_plan_dialog.h"

#include "models/app_exception.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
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
    // Everything is read from the dialog before the first wait: a dialog closed meanwhile is
    // gone, and its save still ends in the store.
    const QString id = _plan.id();
    MembershipPlan plan(id, _trimmedName(), _trimmedDescription(), _selectedType,
                        _durationForSave(), _selectedDurationUnit, _quantityForSave(),
                        _plan.price(), _plan.created(), access.now(), _plan.isActive(),
                        _plan.userId());
    // The edit writes the active flag of the copy shown here: a plan deleted elsewhere since
    // (marked inactive) would come back. A plan removed outright fails in the update itself.
    auto reading = access.document(QStringLiteral("membership_plans"), id).get();
    const platform::DocumentSnapshot stored = co_await std::move(reading);
    if (stored.exists() && stored.data().value(QStringLiteral("isActive")) == QVariant(false))
        throw AppException(
            QStringLiteral("Failed to update membership plan: The membership plan was deleted"));
    auto updating = MembershipService(access).updateMembershipPlan(id, std::move(plan));
    co_await std::move(updating);
}

const char *EditMembershipPlanDialog::_successText() const
{
    return QT_TRANSLATE_NOOP("Kivora", "Membership plan updated successfully");
}

const char *EditMembershipPlanDialog::_failurePrefix() const
{
    return QT_TRANSLATE_NOOP("Kivora", "Failed to update membership plan: ");
}
