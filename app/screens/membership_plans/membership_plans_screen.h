#pragma once

#include "models/membership_plan.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QScrollArea;
class LoadErrorPage;
class QStackedWidget;
class QVBoxLayout;

namespace toolkit {
class Button;
class EmptyState;
class InfoBar;
class PageHeader;
} // namespace toolkit

// The page of "/membership-plans": the active plans of the signed-in login as cards, oldest
// first, each with edit and delete; "Add Membership Plan" opens the add dialog. The list is
// loaded when the page opens and again after every add, edit and delete and on Retry; changes
// made elsewhere show only then. Reads and writes through MembershipService.
class MembershipPlansScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Content { Loading, Error, Empty, List };

    explicit MembershipPlansScreen(QWidget *parent = nullptr);

    // "3 months", "10 visits in 1 Month", or the employee text, in the language of context.
    static QString _getLocalizedDurationText(const MembershipPlan &plan, const QWidget *context);

    Content content() const;
    const QList<MembershipPlan> &plans() const { return _plans; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    toolkit::Button *addButton() const { return _addButton; }
    toolkit::Button *retryButton() const { return _retryButton; }
    toolkit::InfoBar *errorBar() const { return _errorBar; }
    toolkit::EmptyState *emptyState() const { return _emptyState; }
    // The cards in list order.
    QList<QWidget *> planCards() const;

    QCoro::Task<> _loadMembershipPlans();
    void _showAddPlanDialog();
    void _showEditPlanDialog(const MembershipPlan &plan);
    QCoro::Task<> _deletePlan(MembershipPlan plan);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *_buildPlanListItem(const MembershipPlan &plan);
    void _rebuild();
    void _retranslate();

    QList<MembershipPlan> _plans;
    bool _isLoading = true;
    std::optional<QString> _errorMessage;

    toolkit::PageHeader *_header;
    toolkit::Button *_addButton;
    QStackedWidget *_stack;
    QWidget *_loadingPage;
    LoadErrorPage *_errorPage;
    toolkit::InfoBar *_errorBar;
    toolkit::Button *_retryButton;
    toolkit::EmptyState *_emptyState;
    toolkit::Button *_emptyAddButton;
    QScrollArea *_scrollArea;
    QWidget *_list;
    QVBoxLayout *_listLayout;
};
