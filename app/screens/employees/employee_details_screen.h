#pragma once

#include "models/employee_session.h"
#include "platform/firestore/document_snapshot.h"
#include "services/employee_service.h"
#include "widgets/selected_duration.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class CustomDateRangeDisplay;
class DurationPicker;
class QLabel;
class QStackedWidget;

namespace toolkit {
class Button;
class Chip;
class PageHeader;
class RowTable;
} // namespace toolkit

// The page of "/employees/:employeeId": one employee's work sessions over a reporting period,
// five at a time, with their exact number and total duration. The load started last is the one
// shown: a period change or refresh drops the results of every earlier load. The total sums
// every session of the period (read a thousand at a time), and "Load More" continues within the
// range the shown load was made for. Reads the process's document store unless one is given.
// UI thread only.
class EmployeeDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 5;
    static constexpr int kTotalsPageSize = 1000;

    // firestore null: platform::Firestore::instance().
    explicit EmployeeDetailsScreen(QString employeeId, platform::Firestore *firestore = nullptr,
                                   QWidget *parent = nullptr);

    // "59m", "1h 0m", "26h 5m": hours not capped at a day.
    static QString formatTotalDuration(std::chrono::milliseconds duration);

    const QString &employeeId() const { return _employeeId; }
    const std::optional<QVariantMap> &employee() const { return _employee; }
    bool isEmployeeLoading() const { return _employeeLoading; }
    const QList<EmployeeSession> &sessions() const { return _sessions; }
    bool isSessionsLoading() const { return _sessionsLoading; }
    bool hasMore() const { return _hasMore; }
    qint64 sessionCount() const { return _sessionCount; }
    std::chrono::milliseconds totalDuration() const { return _totalDuration; }
    const SelectedDuration &selectedDuration() const { return _selectedDuration; }

    toolkit::PageHeader *header() const { return _header; }
    toolkit::Chip *durationChip() const { return _durationChip; }
    toolkit::Chip *countChip() const { return _countChip; }
    DurationPicker *picker() const { return _picker; }
    toolkit::RowTable *table() const { return _table; }
    toolkit::Button *loadMoreButton() const { return _loadMore; }
    QLabel *emptyLabel() const { return _emptyLabel; }

    // As the "Load More Sessions" button (ignored while a load runs or nothing more is there).
    void loadMoreSessions();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadEmployeeData();
    QCoro::Task<> _loadInitialSessions();
    QCoro::Task<> _loadMoreSessions();
    // Every session of the range, in pages of kTotalsPageSize, summed at `now`.
    static QCoro::Task<std::chrono::milliseconds> _calculateTotalDuration(EmployeeService service,
                                                                          QString memberId,
                                                                          DateRange range,
                                                                          QDateTime now);
    // Ends a sessions load with an error bar of prefix and the failure's text form.
    void _failSessions(const QString &prefix, const std::exception &failure);
    void _onDurationChanged(const SelectedDuration &selection);
    void _render();
    void _retranslate();

    QString _employeeId;
    platform::Firestore *_firestore;
    EmployeeService _service;
    std::optional<QVariantMap> _employee;
    bool _employeeLoading = true;
    QList<EmployeeSession> _sessions;
    bool _sessionsLoading = true;
    std::optional<platform::DocumentSnapshot> _lastDocument;
    bool _hasMore = true;
    qint64 _sessionCount = 0;
    std::chrono::milliseconds _totalDuration{0};
    SelectedDuration _selectedDuration;
    // The range of the load shown; Load More pages within it.
    DateRange _range;
    // Counts the initial loads started; only the newest one's results are kept.
    quint64 _generation = 0;

    toolkit::PageHeader *_header;
    toolkit::Chip *_durationChip;
    toolkit::Chip *_countChip;
    QStackedWidget *_content;
    QWidget *_loadingPage;
    QWidget *_detailsPage;
    QLabel *_cardTitle;
    DurationPicker *_picker;
    CustomDateRangeDisplay *_rangeDisplay;
    QStackedWidget *_sessionsStack;
    QWidget *_sessionsLoadingPage;
    QLabel *_emptyLabel;
    QWidget *_tablePage;
    toolkit::RowTable *_table;
    toolkit::Button *_loadMore;
};
