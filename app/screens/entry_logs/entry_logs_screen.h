#pragma once

#include "models/scan_event.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/query.h"
#include "screens/entry_logs/entry_log_pages.h"
#include "services/member_name_cache.h"
#include "widgets/selected_duration.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class CustomDateRangeDisplay;
class DurationPicker;
class QStackedWidget;

namespace platform {
class ListenerRegistration;
}

namespace toolkit {
class Button;
class ComboBox;
class EmptyState;
class PageHeader;
class RowTable;
} // namespace toolkit

// The page of "/entry-logs": the account's scans newest first, ten at a time, narrowed to one
// location and to a reporting period, the newest page kept live. The period's range goes into
// the store's query (and the desk filters each page again), so older scans of a period are found
// however many newer ones there are. Only the newest snapshot's results are shown: a page loaded
// with "Load More", or an enrichment, that finishes after a newer snapshot is dropped. Member
// names are read through a cache that lives as long as the screen. A row opens "/members/<id>".
//
// Reads AppProviders::instance() (user data, locations) and the process's document store unless
// one is given. UI thread only.
class EntryLogsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = EntryLogPages::kPageSize;
    enum class Content { Loading, Empty, Table };

    // firestore null: platform::Firestore::instance().
    explicit EntryLogsScreen(platform::Firestore *firestore = nullptr, QWidget *parent = nullptr);
    ~EntryLogsScreen() override;

    Content content() const;
    const QList<ScanEvent> &events() const { return _events; }
    bool isLoading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    const std::optional<QString> &locationFilter() const { return _locationFilter; }
    const SelectedDuration &selectedDuration() const { return _selectedDuration; }
    const MemberNameCache &names() const { return _names; }

    toolkit::ComboBox *locationBox() const { return _locationBox; }
    DurationPicker *picker() const { return _picker; }
    CustomDateRangeDisplay *rangeDisplay() const { return _rangeDisplay; }
    toolkit::RowTable *table() const { return _table; }
    toolkit::Button *loadMoreButton() const { return _loadMore; }
    toolkit::EmptyState *emptyState() const { return _emptyState; }

    // As the "Load More" button (ignored while a load runs or nothing more is there).
    void loadNextPage();
    // As a click on row `index`.
    void openRow(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _start();
    void _setupEventsListener();
    void _cancelSubscription();
    // The period's range moves with the day: a timer checks for a new day at the next local
    // midnight of the clock (DateFormatter::now()) and sets the listener up again then.
    void _armDayTimer();
    void _onDayTimer();
    QCoro::Task<> _onSnapshot(QList<platform::DocumentSnapshot> docs, quint64 generation);
    QCoro::Task<> _loadNextPage();
    QList<ScanEvent> _parseAndFilter(const QList<platform::DocumentSnapshot> &docs) const;
    QCoro::Task<QList<ScanEvent>> _enrichEventsWithData(QList<ScanEvent> events);
    // Ends a load with an error bar, shown now or after the next frame.
    void _fail(const QString &message, bool afterNextFrame);
    void _navigateToMemberDetails(const ScanEvent &event);
    void _updateLocations();
    void _render();
    void _retranslate();

    platform::Firestore *_firestore;
    QList<ScanEvent> _events;
    bool _loading = true;
    bool _hasMore = true;
    std::optional<QString> _locationFilter;
    SelectedDuration _selectedDuration;
    // The queries and range of the present listener, fixed when it was set up.
    QList<platform::Query> _queries;
    DateRange _range;
    // The clock's day when _range was computed.
    QDate _rangeDay;
    EntryLogPages::Cursor _cursor;
    bool _hasCursor = false;
    // Counts listener set-ups and snapshots: a result belongs to the generation it started in.
    quint64 _generation = 0;
    platform::ListenerRegistration *_subscription = nullptr;
    MemberNameCache _names;

    toolkit::PageHeader *_header;
    class QLabel *_locationCaption;
    toolkit::ComboBox *_locationBox;
    DurationPicker *_picker;
    CustomDateRangeDisplay *_rangeDisplay;
    QStackedWidget *_stack;
    QWidget *_loadingPage;
    toolkit::EmptyState *_emptyState;
    QWidget *_tablePage;
    toolkit::RowTable *_table;
    toolkit::Button *_loadMore;
    class QTimer *_dayTimer;
};
