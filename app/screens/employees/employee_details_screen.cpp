/*
 * Builds the employee page as two stacked layers, a loading page and a details card, and fills
 * them from coroutines. The card holds the period picker, the range display and a second stack
 * that shows a sessions loading page, an empty label or the table. _loadEmployeeData reads the
 * member document once. _loadInitialSessions runs at construction and on each period change or
 * refresh: it counts the period's sessions, sums their duration, then reads the first page;
 * loadMoreSessions appends later pages from the last document cursor. Each load writes its results
 * to members and calls _render, which sets all visible state from them, and a generation counter
 * makes earlier loads discard their results once a newer initial load has started.
 */
#include "screens/employees/employee_details_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/chip.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/router.h"
#include "toolkit/row_table.h"
#include "utils/date_formatter.h"
#include "widgets/app_style.h"
#include "widgets/custom_date_range_display.h"
#include "widgets/duration_picker.h"
#include "widgets/table_cells.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using AppStyle::kGreen;
using AppStyle::kOrange;

} // namespace

// _selectedDuration is declared before _picker and _rangeDisplay, so it is already set when they
// are built from it; widgets created without a parent here are reparented when added to layouts
// and stacks below.
EmployeeDetailsScreen::EmployeeDetailsScreen(QString employeeId, platform::Firestore *firestore,
                                             QWidget *parent)
    : QWidget(parent)
    , _employeeId(std::move(employeeId))
    , _firestore(firestore)
    , _service(StoreAccess(firestore))
    , _selectedDuration(DurationPeriod::currentMonth)
    , _header(new toolkit::PageHeader(QString(), this))
    , _durationChip(new toolkit::Chip(QString(), this))
    , _countChip(new toolkit::Chip(QString(), this))
    , _content(new QStackedWidget(this))
    , _loadingPage(TableCells::loadingPage())
    , _detailsPage(new QWidget)
    , _cardTitle(new QLabel)
    , _picker(new DurationPicker(DurationPickerConfig::employeeDetails(), _selectedDuration, true))
    , _rangeDisplay(new CustomDateRangeDisplay(_selectedDuration))
    , _sessionsStack(new QStackedWidget)
    , _sessionsLoadingPage(TableCells::loadingPage())
    , _emptyLabel(new QLabel)
    , _tablePage(new QWidget)
    , _table(new toolkit::RowTable)
    , _loadMore(new toolkit::Button(toolkit::ButtonStyle::Standard, QString()))
{
    setObjectName(QStringLiteral("EmployeeDetailsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _header->setBackButtonVisible(true);
    _durationChip->setObjectName(QStringLiteral("totalDurationChip"));
    _countChip->setObjectName(QStringLiteral("totalSessionsChip"));
    _header->addAction(_durationChip);
    _header->addAction(_countChip);
    column->addWidget(_header);
    column->addWidget(_content, 1);
    // _render switches this stack with setCurrentWidget, so the order of these pages does not
    // matter.
    _content->addWidget(_loadingPage);
    _content->addWidget(_detailsPage);

    auto *details = new QVBoxLayout(_detailsPage);
    details->setContentsMargins(0, 0, 0, 0);
    auto *card = new toolkit::Card(_detailsPage);
    details->addWidget(card);
    QVBoxLayout *cardColumn = card->contentLayout();
    cardColumn->setSpacing(12);
    auto *titleRow = new QHBoxLayout();
    QFont titleFont = _cardTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    _cardTitle->setFont(titleFont);
    titleRow->addWidget(_cardTitle, 0, Qt::AlignBottom);
    titleRow->addStretch(1);
    titleRow->addWidget(_picker);
    cardColumn->addLayout(titleRow);
    cardColumn->addWidget(_rangeDisplay);
    cardColumn->addWidget(_sessionsStack, 1);
    // The order of pages in this stack matters: loading is index 0, the empty label 1, and the
    // table's scroll area added later is index 2, which _render selects by index.
    _sessionsStack->addWidget(_sessionsLoadingPage);
    _emptyLabel->setAlignment(Qt::AlignCenter);
    _emptyLabel->setObjectName(QStringLiteral("noSessionsLabel"));
    _sessionsStack->addWidget(_emptyLabel);
    auto *tableColumn = new QVBoxLayout(_tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(12);
    _table->setObjectName(QStringLiteral("sessionsTable"));
    tableColumn->addWidget(_table);
    _loadMore->setObjectName(QStringLiteral("loadMoreSessionsButton"));
    tableColumn->addWidget(_loadMore);
    tableColumn->addStretch(1);
    _sessionsStack->addWidget(TableCells::scrollArea(_tablePage));
    details->setStretchFactor(card, 1);

    // Goes to "/employees" only when a router is found for this widget; otherwise the click does
    // nothing.
    connect(_header, &toolkit::PageHeader::backClicked, this, [this] {
        if (toolkit::Router *router = toolkit::Router::of(this))
            router->go(QStringLiteral("/employees"));
    });
    connect(_picker, &DurationPicker::durationChanged, this,
            &EmployeeDetailsScreen::_onDurationChanged);
    // A refresh restarts the initial load with the current period, which makes any running load
    // stale.
    connect(_picker, &DurationPicker::refreshRequested, this,
            [this] { toolkit::launch(this, _loadInitialSessions()); });
    connect(_loadMore, &QAbstractButton::clicked, this, &EmployeeDetailsScreen::loadMoreSessions);

    // Sets the texts and table columns and performs the first render, which shows the loading page
    // because _employeeLoading starts true.
    _retranslate();
    // Both start at once; neither waits for the other.
    toolkit::launch(this, _loadEmployeeData());
    toolkit::launch(this, _loadInitialSessions());
}

QString EmployeeDetailsScreen::formatTotalDuration(std::chrono::milliseconds duration)
{
    return EmployeeSession::formatDuration(duration);
}

QCoro::Task<> EmployeeDetailsScreen::_loadEmployeeData()
{
    QPointer<EmployeeDetailsScreen> self(this);
    try {
        // With no store given at construction, the process-wide instance is read.
        platform::Firestore *store = _firestore ? _firestore : platform::Firestore::instance();
        auto reading = StoreAccess(store).document(QStringLiteral("members"), _employeeId).get();
        const platform::DocumentSnapshot doc = co_await reading;
        // A destroyed screen and a missing document are both thrown, so they go through the catch
        // path; the catch then returns at once when the screen is gone.
        if (!self || !doc.exists())
            throw AppException(QStringLiteral("Employee member not found"));
        QVariantMap employee = doc.data();
        // The document id is stored under "id" and replaces any "id" field in the data.
        employee.insert(QStringLiteral("id"), doc.id());
        _employee = employee;
        _employeeLoading = false;
        _render();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // After a failure _employee stays empty, so _render keeps the loading page with a
        // "Loading..." title while the error bar is shown.
        _employeeLoading = false;
        _render();
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      QStringLiteral("Failed to load employee: ") + errorText(e),
                                      3s, true);
    }
}

// Static, with every input taken by value, so the loop never touches the widget and keeps working
// if it is destroyed between pages.
QCoro::Task<std::chrono::milliseconds>
EmployeeDetailsScreen::_calculateTotalDuration(EmployeeService service, QString memberId,
                                               DateRange range, QDateTime now)
{
    std::chrono::milliseconds total{0};
    std::optional<platform::DocumentSnapshot> after;
    for (;;) {
        auto reading =
            service.getEmployeeSessions(memberId, range.start, range.end, kTotalsPageSize, after);
        const EmployeeSessionsPage page = co_await reading;
        for (const EmployeeSession &session : page.sessions) {
            // A closed session adds logout minus login; an open, active one adds login to `now`;
            // an open, inactive one adds nothing. For example, 09:00–10:30 adds 5,400,000 ms and
            // an active session from 14:00 with now at 14:20 adds 1,200,000 ms.
            if (session.logoutTime())
                total +=
                    std::chrono::milliseconds(session.loginTime().msecsTo(*session.logoutTime()));
            else if (session.isActive())
                total += std::chrono::milliseconds(session.loginTime().msecsTo(now));
        }
        // Also stops when no cursor came back, since reading again without one would restart from
        // the first page.
        if (!page.hasMore || !page.lastDocument)
            break;
        after = page.lastDocument;
    }
    co_return total;
}

QCoro::Task<> EmployeeDetailsScreen::_loadInitialSessions()
{
    QPointer<EmployeeDetailsScreen> self(this);
    // Incrementing makes the generation checks of every earlier load, initial or Load More, fail.
    const quint64 generation = ++_generation;
    _sessionsLoading = true;
    // The shown sessions are cleared at once, so the sessions loading page appears and the chips
    // hide until this load ends.
    _sessions.clear();
    _lastDocument.reset();
    _hasMore = true;
    _totalDuration = 0ms;
    _render();
    // The range, service and id are copied to locals, so a period change during the awaits does
    // not alter this load's requests.
    const DateRange range = _selectedDuration.getDateRange();
    const EmployeeService service = _service;
    const QString memberId = _employeeId;
    try {
        // The count, the total and the first page are read one after another; a failure in any of
        // them fails the whole load.
        auto counting = service.getEmployeeSessionsCount(memberId, range.start, range.end);
        const qint64 count = co_await counting;
        auto summing = _calculateTotalDuration(service, memberId, range, DateFormatter::now());
        const std::chrono::milliseconds total = co_await summing;
        auto reading = service.getEmployeeSessions(memberId, range.start, range.end, kPageSize);
        const EmployeeSessionsPage page = co_await reading;
        // Checked once after all three reads, so a load that has been replaced is discarded even
        // when it finished without error.
        if (!self || generation != _generation)
            co_return;
        _sessions = page.sessions;
        _lastDocument = page.lastDocument;
        _hasMore = page.hasMore;
        _sessionCount = count;
        _totalDuration = total;
        // The range is stored only when a load is shown, so Load More stays within the range of
        // the sessions on screen.
        _range = range;
        _sessionsLoading = false;
        _render();
    } catch (const std::exception &e) {
        if (!self || generation != _generation)
            co_return;
        // On failure no sessions are shown and loading has ended, so the empty label appears along
        // with the error bar.
        _failSessions(QStringLiteral("Failed to load sessions: "), e);
    }
}

void EmployeeDetailsScreen::loadMoreSessions()
{
    // Ignored while no further page exists, while any sessions load runs, or without a cursor to
    // continue from.
    if (!_hasMore || _sessionsLoading || !_lastDocument)
        return;
    toolkit::launch(this, _loadMoreSessions());
}

QCoro::Task<> EmployeeDetailsScreen::_loadMoreSessions()
{
    QPointer<EmployeeDetailsScreen> self(this);
    // Not incremented: this page belongs to the current initial load and is dropped if a newer one
    // starts.
    const quint64 generation = _generation;
    // Setting the loading flag turns the button busy and makes further clicks return at the guard
    // above.
    _sessionsLoading = true;
    _render();
    const EmployeeService service = _service;
    try {
        // The cursor belongs to the range of the shown load, not to one computed now.
        auto reading = service.getEmployeeSessions(_employeeId, _range.start, _range.end, kPageSize,
                                                   _lastDocument);
        const EmployeeSessionsPage page = co_await reading;
        if (!self || generation != _generation)
            co_return;
        _sessions.append(page.sessions);
        _lastDocument = page.lastDocument;
        _hasMore = page.hasMore;
        _sessionsLoading = false;
        _render();
    } catch (const std::exception &e) {
        if (!self || generation != _generation)
            co_return;
        // On failure the sessions already shown stay and _hasMore is unchanged, so the button can
        // be pressed again.
        _failSessions(QStringLiteral("Failed to load more sessions: "), e);
    }
}

void EmployeeDetailsScreen::_failSessions(const QString &prefix, const std::exception &failure)
{
    _sessionsLoading = false;
    _render();
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                  prefix + errorText(failure), 3s, true);
}

void EmployeeDetailsScreen::_onDurationChanged(const SelectedDuration &selection)
{
    _selectedDuration = selection;
    // The new selection is passed to the picker and the range display before the reload starts.
    _picker->setSelectedDuration(selection);
    _rangeDisplay->setSelectedDuration(selection);
    toolkit::launch(this, _loadInitialSessions());
}

void EmployeeDetailsScreen::_render()
{
    // Ready needs both a finished read and a document; a failed read stays not ready.
    const bool ready = !_employeeLoading && _employee;
    // The chips hide while sessions load, so they never show totals from the previous period.
    _durationChip->setVisible(ready && !_sessionsLoading);
    _countChip->setVisible(ready && !_sessionsLoading);
    if (!ready) {
        _header->setTitle(Tr::tr("Loading..."));
        _content->setCurrentWidget(_loadingPage);
        return;
    }
    const QVariant name = _employee->value(QStringLiteral("name"));
    // A missing or null name shows as "Unknown Employee".
    _header->setTitle(name.isValid() && !name.isNull() ? name.toString()
                                                       : Tr::tr("Unknown Employee"));
    _durationChip->setText(Tr::tr("Total Duration") + QStringLiteral(": ") +
                           formatTotalDuration(_totalDuration));
    _countChip->setText(Tr::tr("Total Sessions") + QStringLiteral(": ") +
                        QString::number(_sessionCount));
    _content->setCurrentWidget(_detailsPage);

    // With no sessions, the table is not rebuilt: the stack shows the loading page while a load
    // runs and the empty label otherwise.
    if (_sessions.isEmpty()) {
        _sessionsStack->setCurrentWidget(_sessionsLoading ? _sessionsLoadingPage
                                                          : static_cast<QWidget *>(_emptyLabel));
        return;
    }
    // The table is rebuilt from every session on each render, including those appended by Load
    // More.
    _table->clearRows();
    for (const EmployeeSession &session : _sessions) {
        // Any session without a logout time shows as "Still Active", whatever its active state.
        QWidget *logout = session.logoutTime()
                              ? toolkit::RowTable::textCell(DateFormatter::formatDateTime(
                                    session.logoutTime()->toMSecsSinceEpoch(), this, true))
                              : TableCells::coloured(Tr::tr("Still Active"), kGreen);
        QWidget *tasks = nullptr;
        // An unknown task state shows "-", true a green check and false an orange cross.
        if (!session.allTasksCompleted())
            tasks = toolkit::RowTable::textCell(QStringLiteral("-"));
        else if (*session.allTasksCompleted())
            tasks = TableCells::marked(QStringLiteral("✓"), Tr::tr("Completed"), kGreen);
        else
            tasks = TableCells::marked(QStringLiteral("✕"), Tr::tr("Incomplete"), kOrange);
        _table->addRow(
            {toolkit::RowTable::textCell(DateFormatter::formatDateTime(
                 session.loginTime().toMSecsSinceEpoch(), this, true)),
             logout,
             toolkit::RowTable::textCell(session.locationName().value_or(Tr::tr("Unknown"))),
             toolkit::RowTable::textCell(session.formattedDuration()), tasks});
    }
    // Shown only while more pages exist; with 5 of 12 sessions loaded the text reads "Load More
    // Sessions (5 of 12)".
    _loadMore->setVisible(_hasMore);
    _loadMore->setBusy(_sessionsLoading, Tr::tr("Loading..."));
    _loadMore->setText(
        Tr::tr("Load More Sessions (%1 of %2)").arg(_sessions.size()).arg(_sessionCount));
    _sessionsStack->setCurrentIndex(2);
}

void EmployeeDetailsScreen::_retranslate()
{
    _header->setBackButtonVisible(true);
    _cardTitle->setText(Tr::tr("Work Sessions"));
    _emptyLabel->setText(Tr::tr("No work sessions found"));
    // Five columns, in the same order as the cells each row gets in _render.
    _table->setColumns({{Tr::tr("Check In"), 3},
                        {Tr::tr("Check Out"), 3},
                        {Tr::tr("Location"), 2},
                        {Tr::tr("Duration"), 2},
                        {Tr::tr("Tasks"), 2}});
    // Rendering again reapplies the translated header title, chip labels and row texts.
    _render();
}

void EmployeeDetailsScreen::changeEvent(QEvent *event)
{
    // Runs before the base handler so every string is reapplied in the new language.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
