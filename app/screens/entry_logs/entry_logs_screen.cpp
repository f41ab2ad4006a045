/*
 * Shows the account's scan events for the chosen location and period as pages in a table, with the
 * first page kept live. _setupEventsListener runs at start, on a location or period change and
 * when the day turns. It cancels the old listener, bumps _generation, builds the period's queries
 * and listens to the first of them. Each snapshot starts _onSnapshot, which completes the page
 * from the later queries, parses, filters and enriches it, and replaces the list only if no newer
 * generation has begun. loadNextPage resumes from the stored cursor and appends, and _render picks
 * the stack page from the events and the loading flag.
 */
#include "screens/entry_logs/entry_logs_screen.h"

#include "l10n/tr.h"
#include "screens/entry_logs/entry_log_pages.h"
#include "widgets/app_style.h"

#include "l10n/app_localizations.h"
#include "models/error_text.h"
#include "models/location.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/listener_registration.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "services/scan_events_service.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/router.h"
#include "toolkit/row_table.h"
#include "utils/date_formatter.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/custom_date_range_display.h"
#include "widgets/duration_picker.h"
#include "widgets/table_cells.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

using AppStyle::kGreen;
using AppStyle::kRed;
// Fixed width of the untitled chevron column, which has weight 0 in the column list.
constexpr int kChevronColumn = 32;

} // namespace

// _picker and _rangeDisplay read _selectedDuration, which the header declares, and so initializes,
// before them.
EntryLogsScreen::EntryLogsScreen(platform::Firestore *firestore, QWidget *parent)
    : QWidget(parent)
    , _firestore(firestore)
    , _selectedDuration(DurationPeriod::today)
    , _names(firestore)
    , _header(new toolkit::PageHeader(QString(), this))
    , _locationCaption(new QLabel(this))
    , _locationBox(new toolkit::ComboBox(this))
    , _picker(new DurationPicker(DurationPickerConfig::entryLogs(), _selectedDuration, false, this))
    , _rangeDisplay(new CustomDateRangeDisplay(_selectedDuration, this))
    , _stack(new QStackedWidget)
    , _loadingPage(TableCells::loadingPage())
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::History, {}, {}))
    , _tablePage(new QWidget)
    , _table(new toolkit::RowTable)
    , _loadMore(new toolkit::Button(toolkit::ButtonStyle::Standard, QString()))
    , _dayTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("EntryLogsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    column->addWidget(_header);

    auto *filters = new QHBoxLayout();
    filters->setSpacing(16);
    auto *location = new QVBoxLayout();
    location->setSpacing(4);
    location->addWidget(_locationCaption);
    _locationBox->setObjectName(QStringLiteral("locationComboBox"));
    _locationBox->setMinimumWidth(240);
    location->addWidget(_locationBox);
    filters->addLayout(location);
    filters->addStretch(1);
    filters->addWidget(_picker, 0, Qt::AlignBottom);
    column->addLayout(filters);
    column->addWidget(_rangeDisplay);

    // The table draws its own card.
    column->addWidget(_stack, 1);

    // Page order is fixed: index 0 is the loading page, 1 the empty state and 2 the table's scroll
    // area, and _render selects the table by index 2.
    _stack->addWidget(_loadingPage);
    _stack->addWidget(_emptyState);

    auto *tableColumn = new QVBoxLayout(_tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 12);
    tableColumn->setSpacing(12);
    _table->setRowsClickable(true);
    _table->setObjectName(QStringLiteral("entryLogsTable"));
    tableColumn->addWidget(_table);
    _loadMore->setObjectName(QStringLiteral("loadMoreButton"));
    auto *buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(12, 0, 12, 0);
    buttonRow->addWidget(_loadMore);
    tableColumn->addLayout(buttonRow);
    tableColumn->addStretch(1);
    _stack->addWidget(TableCells::scrollArea(_tablePage));

    connect(_table, &toolkit::RowTable::rowClicked, this, &EntryLogsScreen::openRow);
    // Clicks go through loadNextPage, so its guard applies to the button as well.
    connect(_loadMore, &QAbstractButton::clicked, this, &EntryLogsScreen::loadNextPage);
    connect(_locationBox, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        // An invalid value is the "All Locations" item, meaning no filter; any choice restarts the
        // listener from the first page.
        _locationFilter = value.isValid() ? std::optional(value.toString()) : std::nullopt;
        _setupEventsListener();
    });
    connect(_picker, &DurationPicker::durationChanged, this,
            [this](const SelectedDuration &selection) {
                _selectedDuration = selection;
                _picker->setSelectedDuration(selection);
                _rangeDisplay->setSelectedDuration(selection);
                _setupEventsListener();
            });
    // The combo's items are rebuilt whenever the locations provider changes, with this screen as
    // the listener's context.
    AppProviders::instance()->locations()->addListener([this] { _updateLocations(); }, this);
    // Single-shot: each check re-arms the timer through _armDayTimer or _setupEventsListener.
    _dayTimer->setSingleShot(true);
    connect(_dayTimer, &QTimer::timeout, this, [this] { _onDayTimer(); });
    _retranslate();
    _render();
    // After the first frame: the desk's location, then the listener.
    toolkit::microtask(this, [this] { _start(); });
}

EntryLogsScreen::~EntryLogsScreen()
{
    // The live listener is removed before the screen's widgets go.
    _cancelSubscription();
}

void EntryLogsScreen::_start()
{
    const std::optional<QString> &current =
        AppProviders::instance()->locations()->currentLocationId();
    // The desk's current location becomes the filter only when it is set and non-empty.
    if (current && !current->isEmpty())
        _locationFilter = current;
    // The combo is rebuilt after the filter is set, so it selects that location.
    _updateLocations();
    _setupEventsListener();
}

void EntryLogsScreen::_armDayTimer()
{
    // A custom range does not move with the day, so no check is needed.
    if (_selectedDuration.period() == DurationPeriod::custom) {
        _dayTimer->stop();
        return;
    }
    // Checked at least once a minute, so that a clock set forward or a desk woken from sleep
    // moves the period as well.
    const QDateTime now = DateFormatter::now();
    const qint64 untilMidnight = now.msecsTo(SelectedDuration::dayStart(_rangeDay.addDays(1)));
    // Example: 30 s before midnight gives 30 000 + 10 = 30 010 ms; 5 hours before clamps to 60 000
    // ms; a midnight already past clamps to 10 ms. The 10 ms lands the check just after midnight,
    // so the date comparison sees the new day.
    _dayTimer->start(int(std::clamp<qint64>(untilMidnight + 10, 10, 60'000)));
}

void EntryLogsScreen::_onDayTimer()
{
    // Every period but a custom one is counted from today: a new day moves its range.
    if (DateFormatter::now().toLocalTime().date() != _rangeDay) {
        qDebug().noquote() << "Entry Logs: a new day, the period moves";
        _setupEventsListener();
    } else {
        // Same day: wait for the next check.
        _armDayTimer();
    }
}

void EntryLogsScreen::_cancelSubscription()
{
    // remove stops delivery, the object is freed later by the event loop, and the pointer is
    // cleared so a second call does nothing.
    if (_subscription) {
        _subscription->remove();
        _subscription->deleteLater();
        _subscription = nullptr;
    }
}

void EntryLogsScreen::_setupEventsListener()
{
    _cancelSubscription();
    // A new generation makes any _onSnapshot or _loadNextPage still running drop its result.
    ++_generation;
    _events.clear();
    _loading = true;
    _hasCursor = false;
    _cursor = {};
    // _hasMore is true but _hasCursor is false, so Load More is ignored until the first snapshot
    // lands.
    _hasMore = true;
    const std::optional<platform::Query> base = ScanEventsService::buildBasicQuery(
        AppProviders::instance()->userData(), _locationFilter, _firestore);
    // With no base query the empty state shows, and no listener or day timer is started.
    if (!base) {
        _loading = false;
        _render();
        return;
    }
    _range = _selectedDuration.getDateRange();
    // The day is recorded for _onDayTimer to compare against.
    _rangeDay = DateFormatter::now().toLocalTime().date();
    _armDayTimer();
    _queries = ScanEventsService::rangeQueries(*base, _range);
    qDebug().noquote() << "Entry Logs: range"
                       << (_range.start ? _range.start->toString(Qt::ISODateWithMs) : "none")
                       << "to" << (_range.end ? _range.end->toString(Qt::ISODateWithMs) : "none")
                       << "location" << _locationFilter.value_or(QStringLiteral("all")) << "limit"
                       << kPageSize;
    // No query covers the range: nothing to read, so the empty state shows.
    if (_queries.isEmpty()) {
        _hasMore = false;
        _loading = false;
        _render();
        return;
    }
    // Events are empty and loading is true here, so the loading page shows until the first
    // snapshot.
    _render();
    // Only the first query is live, limited to one page; the later queries are read once each by
    // EntryLogPages::complete.
    _subscription = _queries.first().limit(kPageSize).snapshots(
        this,
        [this](const platform::QuerySnapshot &snapshot) {
            // Each snapshot starts its own generation, so the completion of an older snapshot, or
            // a Load More still in flight, is dropped.
            const quint64 generation = ++_generation;
            toolkit::launch(this, _onSnapshot(snapshot.docs, generation));
        },
        [this](const platform::BackendException &error) {
            // The bump keeps pending work from overwriting the error state.
            ++_generation;
            qDebug().noquote() << "Entry Logs: snapshot error" << errorText(error);
            _fail(QStringLiteral("Failed to load entry logs: ") + errorText(error), false);
        });
}

QList<ScanEvent>
EntryLogsScreen::_parseAndFilter(const QList<platform::DocumentSnapshot> &docs) const
{
    QList<ScanEvent> kept;
    int parsed = 0;
    for (const platform::DocumentSnapshot &doc : docs) {
        try {
            // fromFirestore may throw; an unreadable document is logged and skipped while the rest
            // are kept, and only readable ones are counted as parsed.
            ScanEvent event = ScanEvent::fromFirestore(doc.data(), doc.id());
            ++parsed;
            // Filtering can keep fewer events than documents, while hasMore is judged on
            // documents, so a page may show fewer than ten rows and still offer more.
            if (ScanEventsService::passesFilter(event, _locationFilter, _range))
                kept.append(std::move(event));
        } catch (const std::exception &e) {
            qDebug().noquote() << "Entry Logs: unreadable event" << doc.id() << errorText(e);
        }
    }
    qDebug().noquote() << "Entry Logs: received" << docs.size() << "parsed" << parsed << "kept"
                       << kept.size();
    return kept;
}

QCoro::Task<> EntryLogsScreen::_onSnapshot(QList<platform::DocumentSnapshot> docs,
                                           quint64 generation)
{
    // After each co_await the screen may be gone; self is checked first, so _generation is only
    // read while the screen exists.
    QPointer<EntryLogsScreen> self(this);
    try {
        // An empty cursor: the snapshot answered phase 0 from its start.
        auto completing =
            EntryLogPages::complete(_queries, EntryLogPages::Cursor{}, std::move(docs));
        const EntryLogPages::Page page = co_await completing;
        if (!self || generation != _generation)
            co_return;
        auto enriching = _enrichEventsWithData(_parseAndFilter(page.docs));
        QList<ScanEvent> events = co_await enriching;
        if (!self || generation != _generation)
            co_return;
        _events = std::move(events);
        _cursor = page.next;
        // A cursor exists only if some document was read; with none, Load More stays ignored.
        _hasCursor = !page.docs.isEmpty();
        _hasMore = page.hasMore;
        _loading = false;
        qDebug().noquote() << "Entry Logs: set" << _events.size() << "enriched events";
        _render();
    } catch (const std::exception &e) {
        if (!self || generation != _generation)
            co_return;
        _fail(QStringLiteral("Failed to load entry logs: ") + errorText(e), false);
    }
}

void EntryLogsScreen::loadNextPage()
{
    // Ignored when nothing more is there, a load is running, or no snapshot has set a cursor yet.
    if (!_hasMore || _loading || !_hasCursor)
        return;
    toolkit::launch(this, _loadNextPage());
}

QCoro::Task<> EntryLogsScreen::_loadNextPage()
{
    QPointer<EntryLogsScreen> self(this);
    // The generation is captured without a bump, so a snapshot arriving during the read wins over
    // this page.
    const quint64 generation = _generation;
    _loading = true;
    // Events are non-empty here, so the table stays and the button shows as busy.
    _render();
    try {
        // Copies, so a listener reset during the awaits does not change what this read uses.
        const QList<platform::Query> queries = _queries;
        const EntryLogPages::Cursor cursor = _cursor;
        platform::Query query = queries.at(cursor.phase).limit(kPageSize);
        // Resume after the last document of the cursor's phase; without one, from that phase's
        // start.
        if (cursor.last)
            query = query.startAfterDocument(*cursor.last);
        auto reading = query.get();
        const platform::QuerySnapshot first = co_await reading;
        auto completing = EntryLogPages::complete(queries, cursor, first.docs);
        const EntryLogPages::Page page = co_await completing;
        // A snapshot or a new filter since: that result stands, this page belongs to no list.
        if (!self || generation != _generation)
            co_return;
        // An empty page appends nothing and hides the button.
        if (page.docs.isEmpty()) {
            _hasMore = false;
            _loading = false;
            _render();
            co_return;
        }
        auto enriching = _enrichEventsWithData(_parseAndFilter(page.docs));
        const QList<ScanEvent> events = co_await enriching;
        if (!self || generation != _generation)
            co_return;
        _events.append(events);
        _cursor = page.next;
        _hasMore = page.hasMore;
        _loading = false;
        _render();
    } catch (const std::exception &e) {
        if (!self || generation != _generation)
            co_return;
        // The error bar is deferred until after the next frame.
        _fail(QStringLiteral("Failed to load more events: ") + errorText(e), true);
    }
}

void EntryLogsScreen::_fail(const QString &message, bool afterNextFrame)
{
    // Loading ends and the screen redraws before the bar appears.
    _loading = false;
    _render();
    if (afterNextFrame)
        SafeUIHelpers::safeDisplayInfoBar(this, message, toolkit::InfoSeverity::Error,
                                          Tr::tr("Error"));
    else
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"), message,
                                      3s, true);
}

QCoro::Task<QList<ScanEvent>> EntryLogsScreen::_enrichEventsWithData(QList<ScanEvent> events)
{
    // Copies: the screen may go while names are read.
    return EntryLogPages::enrich(std::move(events), _names,
                                 AppProviders::instance()->locations()->locations());
}

void EntryLogsScreen::openRow(int index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < _events.size())
        _navigateToMemberDetails(_events.at(index));
}

void EntryLogsScreen::_navigateToMemberDetails(const ScanEvent &event)
{
    // A member id that is absent or empty gives a warning bar instead of navigation.
    if (event.memberId() && !event.memberId()->isEmpty()) {
        if (toolkit::Router *router = toolkit::Router::of(this))
            router->push(QStringLiteral("/members/") + *event.memberId());
        return;
    }
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Warning, Tr::tr("Error"),
                                  QStringLiteral("Member ID not available for this entry log"), 3s,
                                  true);
}

void EntryLogsScreen::_updateLocations()
{
    // The first item's invalid QVariant stands for all locations, which is how the valueSelected
    // handler reads it.
    QList<toolkit::ComboItem> items{{QVariant(), Tr::tr("All Locations")}};
    for (const Location &location : AppProviders::instance()->locations()->locations())
        items.append({location.id(), location.name()});
    _locationBox->setItems(items);
    // The current filter is selected again after the items are replaced.
    _locationBox->setValue(_locationFilter ? QVariant(*_locationFilter) : QVariant());
}

EntryLogsScreen::Content EntryLogsScreen::content() const
{
    if (_stack->currentWidget() == _loadingPage)
        return Content::Loading;
    if (_stack->currentWidget() == _emptyState)
        return Content::Empty;
    return Content::Table;
}

void EntryLogsScreen::_render()
{
    if (_events.isEmpty()) {
        // With no events: the loading page while loading, otherwise the empty state.
        _stack->setCurrentWidget(_loading ? _loadingPage : static_cast<QWidget *>(_emptyState));
        return;
    }
    _table->clearRows();
    for (const ScanEvent &event : _events) {
        const QString member = event.memberName().value_or(Tr::tr("Unknown"));
        const QString location = event.locationName().value_or(Tr::tr("Unknown"));
        _table->addRow({toolkit::RowTable::textCell(DateFormatter::formatDateTime(
                            ScanEventsService::scanTimeMs(event.scanTime()), this, true)),
                        toolkit::RowTable::textCell(member), toolkit::RowTable::textCell(location),
                        event.isValid() ? TableCells::status(kGreen, Tr::tr("Valid"), kGreen)
                                        : TableCells::status(kRed, Tr::tr("Invalid"), kRed),
                        TableCells::chevron()});
    }
    // Visible only while more may follow, and busy while a load runs; the text is set on each
    // render so it follows the language.
    _loadMore->setVisible(_hasMore);
    _loadMore->setBusy(_loading, Tr::tr("Loading..."));
    _loadMore->setText(Tr::tr("Load More"));
    // Index 2 is the table's scroll area.
    _stack->setCurrentIndex(2);
}

void EntryLogsScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Entry Logs"));
    _locationCaption->setText(Tr::tr("Location"));
    _locationBox->setPlaceholderText(Tr::tr("All Locations"));
    _emptyState->setTitle(Tr::tr("No entry logs found"));
    _emptyState->setMessage(Tr::tr("Scan member passes to see entry logs here"));
    // Weights 3:3:3:2, and the chevron column takes the fixed width kChevronColumn.
    _table->setColumns({{Tr::tr("Scan Time"), 3},
                        {Tr::tr("Member Name"), 3},
                        {Tr::tr("Location"), 3},
                        {QStringLiteral("Status"), 2},
                        {QString(), 0, kChevronColumn}});
    // The "All Locations" item is rebuilt in the new language, and the rows are redrawn with
    // translated words.
    _updateLocations();
    _render();
}

void EntryLogsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
