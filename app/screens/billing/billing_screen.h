#pragma once

#include "screens/billing/billing_category.h"
#include "screens/billing/billing_usage.h"
#include "widgets/selected_duration.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class BillingCategoryTab;
class CustomDateRangeDisplay;
class DurationPicker;
class QLabel;
class QStackedWidget;

namespace platform {
class Auth;
}

namespace toolkit {
class Button;
class LineChart;
class PageHeader;
} // namespace toolkit

// The page of "/billing" and "/user/billing": the account's metered usage per day over a
// reporting period, per category its units and cost, the total balance (subscribed accounts) or
// the remaining free passes, a daily chart of the selected category, and the "Manage Billing"
// button that opens the payment provider's portal in the browser. It stores nothing.
//
// Usage and the selected tab are keyed by category position, so a meter setting with missing or
// repeated ids still gives six separate categories. Loads may overlap (period change, refresh,
// language change): only the latest-started load stores its data, clears the loading flag or
// shows the failure bar; results that arrive after the screen closed are dropped.
//
// Reads AppProviders::instance() (user data) and, for the portal, the sign-in of the Auth given.
// UI thread only.
class BillingScreen : public QWidget
{
    Q_OBJECT
public:
    // auth null: platform::Auth::instance(). A given one must outlive the screen.
    explicit BillingScreen(platform::Auth *auth = nullptr, QWidget *parent = nullptr);
    ~BillingScreen() override;

    bool isLoading() const { return _loading; }
    bool isPortalBusy() const { return _portalBusy; }
    int selectedCategory() const { return _selected; }
    const QList<BillingCategory> &categories() const { return _categories; }
    // Points of category `position`, in the answered order; empty when none were loaded.
    QList<DailyPoint> usage(int position) const { return _usage.value(position); }
    bool hasUsage() const { return !_usage.isEmpty(); }
    const SelectedDuration &selectedDuration() const { return _selectedDuration; }

    toolkit::Button *manageButton() const { return _manage; }
    DurationPicker *picker() const { return _picker; }
    BillingCategoryTab *tab(int position) const { return _tabs.value(position); }
    QLabel *balanceCaption() const { return _balanceCaption; }
    QLabel *balanceValue() const { return _balanceValue; }
    toolkit::LineChart *chart() const { return _chart; }
    QLabel *noDataLabel() const { return _noData; }
    // The chart area's page: the progress ring, the chart or the no-data text.
    QWidget *chartPage() const;

    void selectCategory(int position);
    // As the refresh button: loads usage for the stored period.
    void refresh();
    // As the "Manage Billing" button.
    void openBillingManagement();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _loadUsage();
    QCoro::Task<> _loadUsageData(quint64 generation);
    QCoro::Task<> _openBillingManagement();
    void _failLoad(quint64 generation);
    bool _isShown() const;
    void _rebuildCategories();
    void _renderTabs();
    void _renderBalance();
    void _renderChart();
    void _retranslate();

    platform::Auth *_auth;
    QList<BillingCategory> _categories;
    QHash<int, QList<DailyPoint>> _usage;
    int _selected = 0;
    bool _loading = true;
    bool _portalBusy = false;
    SelectedDuration _selectedDuration;
    // Counts started loads: only the load of the present count may change what is shown.
    quint64 _generation = 0;

    toolkit::PageHeader *_header;
    toolkit::Button *_manage;
    QLabel *_balanceCaption;
    QLabel *_balanceValue;
    DurationPicker *_picker;
    CustomDateRangeDisplay *_rangeDisplay;
    QList<BillingCategoryTab *> _tabs;
    QStackedWidget *_chartStack;
    QWidget *_loadingPage;
    toolkit::LineChart *_chart;
    QLabel *_noData;
};
