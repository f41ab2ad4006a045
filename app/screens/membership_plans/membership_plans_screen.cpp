/*
 * Shows membership plans as a stack of pages (a loading ring, an error with retry, an empty state,
 * or a scrolling list of cards) and wires their add, edit and delete actions. State lives in
 * _isLoading, _errorMessage and _plans, and every change goes through _rebuild, which picks the
 * page from them. _loadMembershipPlans fetches the plans through MembershipService. The add and
 * edit dialogs reload through a callback once they save, and a confirmed delete reloads directly.
 */
#include "screens/membership_plans/membership_plans_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "screens/membership_plans/add_membership_plan_dialog.h"
#include "screens/membership_plans/edit_membership_plan_dialog.h"
#include "screens/membership_plans/membership_plan_display.h"
#include "services/membership_service.h"
#include "services/pass_api_request.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "widgets/app_style.h"
#include "widgets/expiration_selector.h"
#include "widgets/list_item_card.h"
#include "widgets/load_error_page.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

using AppStyle::kBarDuration;

} // namespace

// _list gets its parent from the scroll area's setWidget below, and _emptyAddButton is handed to
// the empty state's setAction.
MembershipPlansScreen::MembershipPlansScreen(QWidget *parent)
    : QWidget(parent)
    , _header(new toolkit::PageHeader(QString(), this))
    , _addButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
    , _stack(new QStackedWidget(this))
    , _loadingPage(LoadErrorPage::ringPage(_stack))
    , _errorPage(new LoadErrorPage(_stack))
    , _errorBar(_errorPage->bar())
    , _retryButton(_errorPage->retryButton())
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::Tag, {}, {}, _stack))
    , _emptyAddButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
    , _scrollArea(new QScrollArea(_stack))
    , _list(new QWidget)
    , _listLayout(new QVBoxLayout(_list))
{
    setObjectName(QStringLiteral("MembershipPlansScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _addButton->setObjectName(QStringLiteral("addPlanButton"));
    _addButton->setIconKind(toolkit::IconKind::Add);
    _header->addAction(_addButton);
    column->addWidget(_header);
    column->addWidget(_stack, 1);

    // Pages are added once here and only switched afterwards; content() tells them apart by
    // pointer.
    _stack->addWidget(_loadingPage);
    _errorBar->setObjectName(QStringLiteral("plansErrorBar"));
    _stack->addWidget(_errorPage);

    _emptyAddButton->setObjectName(QStringLiteral("emptyAddPlanButton"));
    _emptyAddButton->setIconKind(toolkit::IconKind::Add);
    _emptyState->setAction(_emptyAddButton);
    _stack->addWidget(_emptyState);

    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setWidgetResizable(true);
    // Cards follow the width of the viewport, so only vertical scrolling is offered.
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollArea->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    _scrollArea->setWidget(_list);
    _stack->addWidget(_scrollArea);

    connect(_addButton, &QAbstractButton::clicked, this, [this] { _showAddPlanDialog(); });
    connect(_emptyAddButton, &QAbstractButton::clicked, this, [this] { _showAddPlanDialog(); });
    // Retry reruns the whole load, which resets the error and shows the loading page first.
    connect(_retryButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _loadMembershipPlans()); });

    // This _retranslate also runs _rebuild, which, with nothing loaded yet, selects the empty
    // state until the load below shows the loading page.
    _retranslate();
    // The start hook.
    toolkit::launch(this, _loadMembershipPlans());
}

QString MembershipPlansScreen::_getLocalizedDurationText(const MembershipPlan &plan,
                                                         const QWidget *context)
{
    switch (plan.type()) {
    case MembershipType::employee:
        return AppLocalizations::textAt(
            context, QT_TRANSLATE_NOOP("Kivora", "Employee access with indefinite validity"));
    case MembershipType::timeOnly:
        break;
    // Example: 10 arrivals over 1 month passes 10, 1 and month to _getLocalizedVisitsIn.
    case MembershipType::timeWithQuantity:
        // A quantity plan stored without a quantity reads as its validity alone.
        if (plan.quantity())
            return DynamicExpirationSelector::_getLocalizedVisitsIn(
                *plan.quantity(), plan.duration(), plan.durationUnit(), context);
        break;
    }
    // Example: a time-based plan of 2 weeks passes 2 and week to _getLocalizedValidFor.
    return DynamicExpirationSelector::_getLocalizedValidFor(plan.duration(), plan.durationUnit(),
                                                            context);
}

MembershipPlansScreen::Content MembershipPlansScreen::content() const
{
    QWidget *page = _stack->currentWidget();
    if (page == _loadingPage)
        return Content::Loading;
    if (page == _errorPage)
        return Content::Error;
    if (page == _emptyState)
        return Content::Empty;
    // The only other page is the scroll area.
    return Content::List;
}

QList<QWidget *> MembershipPlansScreen::planCards() const
{
    QList<QWidget *> cards;
    for (int i = 0; i < _listLayout->count(); ++i) {
        // The trailing stretch item has no widget and is skipped, so only cards are returned.
        if (QWidget *card = _listLayout->itemAt(i)->widget())
            cards.append(card);
    }
    return cards;
}

QCoro::Task<> MembershipPlansScreen::_loadMembershipPlans()
{
    QPointer<MembershipPlansScreen> self(this);
    // Setting the loading flag and clearing the error before _rebuild shows the ring, even when an
    // earlier load had failed.
    _isLoading = true;
    _errorMessage.reset();
    _rebuild();
    try {
        auto loading = MembershipService().getMembershipPlans();
        QList<MembershipPlan> plans = co_await std::move(loading);
        // If the screen was destroyed during the wait, nothing of it may be touched, so the
        // coroutine ends here.
        if (!self)
            co_return;
        _plans = std::move(plans);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed load keeps the previous _plans. _rebuild still shows the error page because it
        // checks the error before the plans.
        _errorMessage = PassApiRequest::failureText(e);
    }
    _isLoading = false;
    _rebuild();
}

void MembershipPlansScreen::_rebuild()
{
    // The page is chosen in priority order: loading, then error, then empty, then the list.
    if (_isLoading) {
        _stack->setCurrentWidget(_loadingPage);
        return;
    }
    if (_errorMessage) {
        _errorBar->setMessage(*_errorMessage);
        _stack->setCurrentWidget(_errorPage);
        return;
    }
    if (_plans.isEmpty()) {
        _stack->setCurrentWidget(_emptyState);
        return;
    }
    // The old cards and the old stretch are all taken out; the stretch has no widget, so deleting
    // its widget deletes a null pointer.
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cards are rebuilt from _plans on every pass that reaches the list, for example after each
    // language change.
    for (const MembershipPlan &plan : _plans)
        _listLayout->addWidget(_buildPlanListItem(plan));
    // The stretch after the last card keeps the cards packed at the top.
    _listLayout->addStretch(1);
    _stack->setCurrentWidget(_scrollArea);
}

QWidget *MembershipPlansScreen::_buildPlanListItem(const MembershipPlan &plan)
{
    auto *card = new ListItemCard(_list);
    card->setObjectName(QStringLiteral("planCard"));
    const QColor color = MembershipPlanDisplay::typeColor(plan.type());
    card->setIcon(MembershipPlanDisplay::typeIcon(plan.type()), color, true);
    card->setTitle(plan.name());
    auto *badge = new toolkit::Badge(MembershipPlanDisplay::typeName(plan.type(), this), color);
    badge->setObjectName(QStringLiteral("planTypeBadge"));
    badge->setTinted(true);
    card->addTitleBadge(badge);
    card->addDetailLine(_getLocalizedDurationText(plan, this), QStringLiteral("planDuration"));
    card->addDetailLine(plan.description(), QStringLiteral("planDescription"));

    auto *edit = toolkit::Button::iconOnly(toolkit::IconKind::Edit, Tr::tr("Edit Membership Plan"));
    edit->setObjectName(QStringLiteral("editPlanButton"));
    // plan is captured by value, so the handler does not refer into _plans, which a reload
    // replaces.
    connect(edit, &QAbstractButton::clicked, this, [this, plan] { _showEditPlanDialog(plan); });
    card->addAction(edit);
    auto *remove =
        toolkit::Button::iconOnly(toolkit::IconKind::Delete, Tr::tr("Delete Membership Plan"));
    remove->setObjectName(QStringLiteral("deletePlanButton"));
    connect(remove, &QAbstractButton::clicked, this,
            [this, plan] { toolkit::launch(this, _deletePlan(plan)); });
    card->addAction(remove);
    return card;
}

void MembershipPlansScreen::_showAddPlanDialog()
{
    QPointer<MembershipPlansScreen> self(this);
    // The callback holds only a QPointer, so a callback that runs after the screen is gone does
    // nothing.
    auto *dialog = new AddMembershipPlanDialog([self] {
        if (self)
            toolkit::launch(self, self->_loadMembershipPlans());
    });
    dialog->open(this);
}

void MembershipPlansScreen::_showEditPlanDialog(const MembershipPlan &plan)
{
    QPointer<MembershipPlansScreen> self(this);
    auto *dialog = new EditMembershipPlanDialog(plan, [self] {
        if (self)
            toolkit::launch(self, self->_loadMembershipPlans());
    });
    dialog->open(this);
}

QCoro::Task<> MembershipPlansScreen::_deletePlan(MembershipPlan plan)
{
    QPointer<MembershipPlansScreen> self(this);
    auto *confirm = new toolkit::ContentDialog;
    confirm->setObjectName(QStringLiteral("deletePlanDialog"));
    confirm->setTitle(Tr::tr("Delete Membership Plan"));
    confirm->setContentText(
        Tr::tr("Are you sure you want to delete the membership plan '%1'? This action cannot be "
               "undone.")
            .arg(plan.name()));
    confirm->addButton(Tr::tr("Cancel"), false);
    confirm->addButton(Tr::tr("Delete"), true, toolkit::ButtonStyle::Destructive);
    auto asking = confirm->exec(this);
    const QVariant answer = co_await std::move(asking);
    // Only a valid true answer, the Delete button's value, goes on; a destroyed screen also stops
    // here.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    QString failure;
    try {
        // The plan passed in is a copy, so its id stays valid even if a reload replaces _plans
        // meanwhile.
        auto deleting = MembershipService().deleteMembershipPlan(plan.id());
        co_await std::move(deleting);
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    if (!self)
        co_return;
    // An empty failure text means the delete call returned without throwing.
    if (!failure.isEmpty()) {
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      Tr::tr("Failed to delete membership plan: ") + failure,
                                      kBarDuration);
        co_return;
    }
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                  Tr::tr("Membership plan deleted successfully"), kBarDuration);
    // The reload is awaited inside this coroutine, so the list reflects the deletion before the
    // coroutine ends.
    auto reloading = _loadMembershipPlans();
    co_await std::move(reloading);
}

void MembershipPlansScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Membership Plans"));
    _addButton->setText(Tr::tr("Add Membership Plan"));
    _errorBar->setTitle(Tr::tr("Error"));
    _retryButton->setText(Tr::tr("Retry"));
    _emptyState->setTitle(Tr::tr("No membership plans found"));
    _emptyState->setMessage(Tr::tr("Add membership plans to get started"));
    _emptyAddButton->setText(Tr::tr("Add Membership Plan"));
    // Rebuilding regenerates the cards, whose texts are translated only when they are built.
    _rebuild();
}

void MembershipPlansScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
