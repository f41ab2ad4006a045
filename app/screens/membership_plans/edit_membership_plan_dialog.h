#pragma once

#include "screens/membership_plans/membership_plan_dialog.h"

#include <functional>

// The dialog that edits a plan, filled from it. The stored price, created time, active flag and
// owner are written back unchanged; the service sets "updated". onPlanUpdated runs after the
// plan was saved and the dialog closed.
class EditMembershipPlanDialog : public MembershipPlanDialog
{
    Q_OBJECT
public:
    EditMembershipPlanDialog(MembershipPlan plan, std::function<void()> onPlanUpdated,
                             QWidget *parent = nullptr);

    const MembershipPlan &plan() const { return _plan; }

protected:
    QCoro::Task<> _store() override;
    const char *_successText() const override;
    const char *_failurePrefix() const override;
    std::function<void()> _callback() const override { return _onPlanUpdated; }

private:
    MembershipPlan _plan;
    std::function<void()> _onPlanUpdated;
};
