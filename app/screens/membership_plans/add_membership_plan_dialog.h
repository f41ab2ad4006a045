#pragma once

#include "screens/membership_plans/membership_plan_dialog.h"

#include <functional>

// The dialog that creates a plan: empty name, description and arrivals, duration "1", a
// time-based plan counted in months. A new plan has price 0 and is active; the service sets
// its owner and created time. onPlanAdded runs after a plan was created and the dialog closed.
class AddMembershipPlanDialog : public MembershipPlanDialog
{
    Q_OBJECT
public:
    explicit AddMembershipPlanDialog(std::function<void()> onPlanAdded, QWidget *parent = nullptr);

protected:
    QCoro::Task<> _store() override;
    const char *_successText() const override;
    const char *_failurePrefix() const override;
    std::function<void()> _callback() const override { return _onPlanAdded; }

private:
    std::function<void()> _onPlanAdded;
};
