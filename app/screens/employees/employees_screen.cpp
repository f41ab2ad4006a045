/*
 * Shows the account's employee members in a stacked view that switches between a loading page, an
 * empty state and a scrollable row table. The constructor builds the widgets and then subscribes
 * through EmployeeService. Each rowsChanged replaces the stored rows, clears the loading flag and
 * redraws; a failure clears the flag, redraws and shows an error bar. _render picks the stack page
 * from the loading flag and the row list, and _retranslate resets every text, on construction and
 * on each language change. A row click routes to that employee's page by its index into the stored
 * list.
 */
#include "screens/employees/employees_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "services/employee_members_subscription.h"
#include "services/employee_service.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/router.h"
#include "toolkit/row_table.h"
#include "widgets/app_style.h"
#include "widgets/table_cells.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using AppStyle::kGreen;
// Status colour for a member with no active session; checked-in members use kGreen.
const QColor kGrey(0x32, 0x31, 0x30);

} // namespace

EmployeesScreen::EmployeesScreen(platform::Firestore *firestore, QWidget *parent)
    : QWidget(parent)
    , _header(new toolkit::PageHeader(QString(), this))
    , _stack(new QStackedWidget)
    , _loadingPage(TableCells::loadingPage())
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::People, {}, {}))
    , _table(new toolkit::RowTable)
{
    setObjectName(QStringLiteral("EmployeesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    column->addWidget(_header);
    // The table draws its own card.
    column->addWidget(_stack, 1);

    // Page order is fixed: index 0 is the loading page, 1 the empty state and 2 the table's scroll
    // area, and _render selects the table by index 2.
    _stack->addWidget(_loadingPage);
    _stack->addWidget(_emptyState);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    _table->setObjectName(QStringLiteral("employeesTable"));
    // Rows must be clickable for rowClicked to reach openRow.
    _table->setRowsClickable(true);
    pageColumn->addWidget(_table);
    pageColumn->addStretch(1);
    _stack->addWidget(TableCells::scrollArea(page));
    connect(_table, &toolkit::RowTable::rowClicked, this, &EmployeesScreen::openRow);

    // _retranslate runs while _loading is still true, so it sets texts without rendering, and the
    // stack stays on its first page, the loading page, until the subscription answers.
    _retranslate();
    _setupEmployeesListener(firestore);
}

void EmployeesScreen::_setupEmployeesListener(platform::Firestore *firestore)
{
    // The subscription is a child of this screen: it ends with it and no signal follows.
    _subscription = EmployeeService(StoreAccess(firestore))
                        .getEmployeeMembersStream(AppProviders::instance()->userData(), this);
    connect(_subscription, &EmployeeMembersSubscription::rowsChanged, this,
            [this](const QList<EmployeeRow> &rows) {
                // Each emission carries the whole list, so it replaces rather than merges, and the
                // indices openRow receives match the table drawn from it.
                _employees = rows;
                _loading = false;
                _render();
            });
    connect(_subscription, &EmployeeMembersSubscription::failed, this,
            [this](const QString &error) {
                // The stored rows are kept, so earlier rows stay on screen; if none ever arrived,
                // the empty state shows beneath the error bar.
                _loading = false;
                _render();
                toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                              QStringLiteral("Failed to load employees: ") + error,
                                              3s, true);
            });
}

void EmployeesScreen::openRow(int index)
{
    // An index outside the stored list is ignored.
    if (index < 0 || index >= _employees.size())
        return;
    // When Router::of finds no router for this widget, the click does nothing.
    if (toolkit::Router *router = toolkit::Router::of(this))
        router->go(QStringLiteral("/employees/") + _employees.at(index).id);
}

EmployeesScreen::Content EmployeesScreen::content() const
{
    // The answer comes from the stack's current page, not from the flags, so it reports what is
    // actually shown.
    if (_stack->currentWidget() == _loadingPage)
        return Content::Loading;
    if (_stack->currentWidget() == _emptyState)
        return Content::Empty;
    return Content::Table;
}

void EmployeesScreen::_render()
{
    // While loading, the loading page wins over any rows already stored.
    if (_loading) {
        _stack->setCurrentWidget(_loadingPage);
        return;
    }
    if (_employees.isEmpty()) {
        _stack->setCurrentWidget(_emptyState);
        return;
    }
    // The table is rebuilt from scratch in list order, so row i always shows _employees[i].
    _table->clearRows();
    for (const EmployeeRow &row : _employees) {
        const bool in = row.hasActiveSession;
        QWidget *status = in ? TableCells::status(kGreen, Tr::tr("Checked In"), kGreen)
                             : TableCells::status(kGrey, Tr::tr("Checked Out"));
        // The service names a member without a stored name "Unknown": in the screen's language.
        const bool unnamed = row.name.isEmpty() || row.name == QLatin1String("Unknown");
        const QString name = unnamed ? Tr::tr("Unknown") : row.name;
        // A checked-out member shows a dash whatever location is stored; a checked-in one with no
        // location name shows the translated "Unknown".
        const QString location =
            in ? row.currentLocationName.value_or(Tr::tr("Unknown")) : QStringLiteral("-");
        _table->addRow(QList<QWidget *>{toolkit::RowTable::textCell(name), status,
                                        toolkit::RowTable::textCell(location),
                                        TableCells::chevron()});
    }
    // Index 2 is the table's scroll area.
    _stack->setCurrentIndex(2);
}

void EmployeesScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Employees"));
    _emptyState->setTitle(Tr::tr("No employees found"));
    _emptyState->setMessage(
        Tr::tr("Create members with Employee membership plans to see them here."));
    // Column weights 3:2:2:1; the last, untitled column holds the chevron.
    _table->setColumns({{Tr::tr("Name"), 3},
                        {QStringLiteral("Status"), 2},
                        {Tr::tr("Location"), 2},
                        {QString(), 1}});
    // While loading, a redraw would only show the loading page again; afterwards, rebuilding the
    // rows puts the status and name words into the new language.
    if (!_loading)
        _render();
}

void EmployeesScreen::changeEvent(QEvent *event)
{
    // Texts are set again for the new language, and the base handler still runs for every event.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
