/*
 * Builds the billing page and keeps its parts in step. The constructor lays out the header, the
 * balance, the period picker, a three-column grid of category tabs and a stacked chart area, then
 * _retranslate starts the first usage load. Each load takes a new number from _generation.
 * _loadUsageData waits for the user data and fetches one list per category through
 * BillingUsageRequest. It stores them in _usage and redraws the tabs, balance and chart only if
 * its number is still current and the page is still held. The manage button runs a separate
 * coroutine, guarded by _portalBusy, that asks for a portal address and opens it.
 */
#include "screens/billing/billing_screen.h"

#include "l10n/tr.h"
#include "screens/billing/billing_category_tab.h"
#include "screens/billing/billing_usage_request.h"
#include "screens/billing/usage_chart_model.h"

#include "l10n/app_localizations.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/auth/auth.h"
#include "platform/url_launcher.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/line_chart.h"
#include "toolkit/page_header.h"
#include "toolkit/router.h"
#include "utils/date_formatter.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"
#include "widgets/custom_date_range_display.h"
#include "widgets/duration_picker.h"
#include "widgets/table_cells.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using AppStyle::kRed;
// Free-pass counts below this show in red: 7 remaining paints "7/50" red, while 10 does not.
constexpr int kRedBelow = 10;
// The chart's border: 0xFF37434D at 20 %.
const QColor kBorder(0x37, 0x43, 0x4D, 51);
// The tooltip's dark blue-grey.
const QColor kTooltipFill(0x45, 0x5A, 0x64);
// A change of the chart on show moves linearly to the new values over this time.
constexpr int kChartTransitionMs = 150;

} // namespace

// Every widget is created and placed before any load result can arrive; _loading starts true, so
// the chart area first shows the loading page.
BillingScreen::BillingScreen(platform::Auth *auth, QWidget *parent)
    : QWidget(parent)
    , _auth(auth)
    , _categories(BillingCategory::fromConfiguration())
    , _selectedDuration(DurationPeriod::last30Days)
    , _header(new toolkit::PageHeader(QString(), this))
    , _manage(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
    , _balanceCaption(new QLabel(this))
    , _balanceValue(new QLabel(this))
    , _picker(new DurationPicker(DurationPickerConfig::billing(), _selectedDuration, true, this))
    , _rangeDisplay(new CustomDateRangeDisplay(_selectedDuration, this))
    , _chartStack(new QStackedWidget(this))
    , _loadingPage(TableCells::loadingPage())
    , _chart(new toolkit::LineChart)
    , _noData(new QLabel)
{
    setObjectName(QStringLiteral("BillingScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _manage->setObjectName(QStringLiteral("manageBillingButton"));
    _manage->setIconKind(toolkit::IconKind::Settings);
    _header->addAction(_manage);
    column->addWidget(_header);

    auto *row = new QHBoxLayout();
    row->setSpacing(24);
    auto *balance = new QVBoxLayout();
    balance->setSpacing(2);
    _balanceCaption->setObjectName(QStringLiteral("balanceCaption"));
    _balanceValue->setObjectName(QStringLiteral("balanceValue"));
    QFont big = _balanceValue->font();
    big.setPixelSize(28);
    big.setWeight(QFont::Bold);
    _balanceValue->setFont(big);
    balance->addWidget(_balanceCaption);
    balance->addWidget(_balanceValue);
    row->addLayout(balance);
    row->addStretch(1);
    row->addWidget(_picker, 0, Qt::AlignBottom);
    column->addLayout(row);
    column->addWidget(_rangeDisplay);

    auto *grid = new QGridLayout();
    grid->setSpacing(12);
    // One tab per category, in _categories order; each click passes the category's position, not
    // the loop index, to selectCategory.
    for (const BillingCategory &category : _categories) {
        auto *tab = new BillingCategoryTab(category.icon, category.color, this);
        tab->setObjectName(QStringLiteral("categoryTab%1").arg(category.position));
        connect(tab, &QAbstractButton::clicked, this,
                [this, position = category.position] { selectCategory(position); });
        // Three tabs per row: position 4 lands in row 1, column 1 (both zero-based).
        grid->addWidget(tab, category.position / 3, category.position % 3);
        _tabs.append(tab);
    }
    // Equal stretch makes the three columns share the width evenly.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);

    _chart->setObjectName(QStringLiteral("usageChart"));
    _noData->setObjectName(QStringLiteral("noDataLabel"));
    _noData->setAlignment(Qt::AlignCenter);
    // The page order is loading, chart, no-data, and the loading page, added first, shows until
    // _renderChart switches; pages are later chosen by widget, not by index.
    _chartStack->addWidget(_loadingPage);
    _chartStack->addWidget(_chart);
    _chartStack->addWidget(_noData);
    _chartStack->setMinimumHeight(280);
    column->addWidget(_chartStack, 1);

    connect(_manage, &QAbstractButton::clicked, this, &BillingScreen::openBillingManagement);
    // A new period is pushed back to the picker and the range display so all three copies agree,
    // then a fresh load supersedes any load still running.
    connect(_picker, &DurationPicker::durationChanged, this,
            [this](const SelectedDuration &selection) {
                _selectedDuration = selection;
                _picker->setSelectedDuration(selection);
                _rangeDisplay->setSelectedDuration(selection);
                _loadUsage();
            });
    connect(_picker, &DurationPicker::refreshRequested, this, &BillingScreen::refresh);
    // User-data changes only redraw the balance; they start no usage load.
    AppProviders::instance()->userData()->addListener([this] { _renderBalance(); }, this);

    _retranslate(); // builds the categories' labels and starts the first load
    // After the first frame the category list is built once more.
    toolkit::microtask(this, [this] { _rebuildCategories(); });
}

BillingScreen::~BillingScreen() = default;

QWidget *BillingScreen::chartPage() const
{
    return _chartStack->currentWidget();
}

void BillingScreen::selectCategory(int position)
{
    // Out-of-range positions are ignored; a valid one only re-renders from the stored _usage, with
    // no new request.
    if (position < 0 || position >= _categories.size())
        return;
    _selected = position;
    _renderTabs();
    _renderChart();
}

void BillingScreen::refresh()
{
    _loadUsage();
}

void BillingScreen::_loadUsage()
{
    // Incrementing first gives the new task the latest number, so every earlier task still running
    // fails the generation checks in _loadUsageData and _failLoad.
    toolkit::launch(this, _loadUsageData(++_generation));
}

// Shown until its router lets it go. Before the router places it (the first load starts in the
// constructor) there is no router yet; a page below another in the history still counts.
bool BillingScreen::_isShown() const
{
    const toolkit::Router *router = toolkit::Router::of(this);
    return !router || router->holdsPage(this);
}

QCoro::Task<> BillingScreen::_loadUsageData(quint64 generation)
{
    // self turns null if the widget is deleted while the coroutine is suspended; each check after
    // a co_await tests it before touching members.
    QPointer<BillingScreen> self(this);
    // A load asked for after the page closed (a language change or a picker signal in the turn
    // before its deletion) neither requests nor shows anything.
    if (!_isShown())
        co_return;
    // Shows the loading page at once, also when a refresh runs over data already shown.
    _loading = true;
    _renderChart();
    UserDataProvider *provider = AppProviders::instance()->userData();
    try {
        // The provider gets one 2-second grace period; if it is still loading afterwards, the step
        // below starts no second user-data load, and a still-missing key throws at the key check,
        // ending in the failure bar.
        if (provider->isLoading()) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(2s);
            co_await wait;
            if (!self || !_isShown())
                co_return;
        }
        const std::optional<QString> key = provider->apiKey();
        // User data is loaded here only when the key is missing and no load of it is already
        // running.
        if ((!key || key->isEmpty()) && !provider->isLoading()) {
            auto loading = provider->loadUserData();
            co_await std::move(loading);
            if (!self || !_isShown())
                co_return;
        }
        const std::optional<QString> apiKey = provider->apiKey();
        if (!apiKey || apiKey->isEmpty())
            throw AppException(QStringLiteral("API key not available"));
        // The account's usage: for an employee login, that of the owner's account.
        if (!provider->hasUserData() || provider->accountData().isEmpty())
            throw AppException(QStringLiteral("User data not available"));
        // Meter ids are built in _categories order, so answer list i belongs to the category at
        // index i.
        const DateRange range = _selectedDuration.getDateRange();
        QStringList meterIds;
        for (const BillingCategory &category : _categories)
            meterIds.append(category.meterId);
        auto loading = BillingUsageRequest::load(*apiKey, provider->accountData(), meterIds,
                                                 range.start, range.end);
        const QList<QList<DailyPoint>> lists = co_await std::move(loading);
        // A later load was started meanwhile: that one decides what is shown.
        if (!self || !_isShown() || generation != _generation)
            co_return;
        // Keyed by list index, which is the category's index in _categories because the meter ids
        // were built in that order.
        QHash<int, QList<DailyPoint>> usage;
        for (qsizetype i = 0; i < lists.size(); ++i)
            usage.insert(int(i), lists.at(i));
        _usage = std::move(usage);
        // The flag is cleared before the render calls so that _renderChart leaves the loading
        // page.
        _loading = false;
        _renderTabs();
        _renderBalance();
        _renderChart();
    } catch (const std::exception &e) {
        // A failure after the page was deleted or let go is dropped silently; otherwise it is
        // logged and handed on with its generation, so a stale failure shows nothing.
        if (!self || !_isShown())
            co_return;
        qWarning().noquote() << "Billing: usage load failed:" << errorText(e);
        _failLoad(generation);
    }
}

void BillingScreen::_failLoad(quint64 generation)
{
    // Only the current load may clear _loading; a stale failure would otherwise hide the loading
    // page of a newer load.
    if (generation != _generation)
        return;
    _loading = false;
    _renderChart();
    SafeUIHelpers::safeDisplayInfoBar(this, Tr::tr("Failed to load usage data"),
                                      toolkit::InfoSeverity::Error, Tr::tr("Error"));
}

void BillingScreen::openBillingManagement()
{
    // Presses are ignored while a portal request runs, so one press starts at most one request.
    if (_portalBusy)
        return;
    toolkit::launch(this, _openBillingManagement());
}

QCoro::Task<> BillingScreen::_openBillingManagement()
{
    QPointer<BillingScreen> self(this);
    // Busy flag and button state are set before the first suspension and reset at the end or on
    // the no-user return; after a deletion mid-request the reset is skipped because the widget is
    // gone.
    _portalBusy = true;
    _manage->setBusy(true);
    UserDataProvider *provider = AppProviders::instance()->userData();
    try {
        const std::optional<platform::AuthUser> user =
            (_auth ? _auth : platform::Auth::instance())->currentUser();
        // Without a signed-in user the press ends quietly, with no info bar.
        if (!user) {
            _portalBusy = false;
            _manage->setBusy(false);
            co_return;
        }
        const std::optional<QString> apiKey = provider->apiKey();
        if (!apiKey || apiKey->isEmpty())
            throw AppException(QStringLiteral("API key not available"));
        // The account's own subscription, also at an employee's desk.
        const QVariant subscribed = provider->accountData().value(QStringLiteral("isSubscribed"));
        const std::optional<QString> account = provider->effectiveUserId();
        // Only a real boolean true counts as subscribed; a missing value, a string or a number
        // takes the warning branch, as does a subscribed account without an effective user id.
        if (account && subscribed.metaType() == QMetaType::fromType<bool>() &&
            subscribed.toBool()) {
            toolkit::InfoBarHost::display(
                this, toolkit::InfoSeverity::Info,
                QStringLiteral("Redirecting to Stripe Customer Portal..."),
                QStringLiteral(
                    "You will be redirected to manage your billing and subscription settings."));
            auto sending = PassApiRequest::send(
                QByteArrayLiteral("POST"), PassApiRequest::passSiteBaseAddress(),
                QStringLiteral("/api/payment/manage"),
                QJsonObject{{QStringLiteral("userId"), *account}}, QString());
            const PassApiRequest::Reply reply = co_await std::move(sending);
            // Only deletion is checked after the request, not whether the router still holds the
            // page, so the launch still proceeds after navigating away.
            if (!self)
                co_return;
            if (reply.status != 200)
                throw AppException(QStringLiteral("Failed to create billing portal session"));
            const QJsonValue url =
                QJsonDocument::fromJson(reply.body.toUtf8()).object().value(QStringLiteral("url"));
            // An answer without a string "url" ends without an error and without a launch.
            if (url.isString()) {
                auto launching = platform::UrlLauncher::instance()->launchUrl(QUrl(url.toString()));
                const bool opened = co_await std::move(launching);
                if (!self)
                    co_return;
                if (!opened)
                    throw AppException(QStringLiteral("Could not launch billing portal URL"));
            }
        } else {
            toolkit::InfoBarHost::display(
                this, toolkit::InfoSeverity::Warning, QStringLiteral("Subscription Required"),
                QStringLiteral(
                    "Please upgrade to a subscription plan to access billing management."));
        }
    } catch (const std::exception &e) {
        // The error bar carries the exception's text; control then falls through to the busy-state
        // reset below.
        if (!self)
            co_return;
        toolkit::InfoBarHost::display(
            this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
            QStringLiteral("Failed to access billing portal. Please try again. Error: ") +
                errorText(e));
    }
    // Reached after a successful launch, after the subscription warning and after a caught
    // failure.
    _portalBusy = false;
    _manage->setBusy(false);
}

void BillingScreen::_rebuildCategories()
{
    for (BillingCategoryTab *tab : _tabs) {
        // A tab's category is found by the tab's index in _tabs, which matches _categories because
        // the constructor appended the tabs in that order.
        const BillingCategory &category = _categories.at(_tabs.indexOf(tab));
        tab->setLabel(Tr::tr(category.label));
        tab->setPriceText(category.unitPriceText() + Tr::tr(" per unit"));
    }
    // Labels are rebuilt first, then usage figures and the checked state are redrawn from _usage.
    _renderTabs();
}

void BillingScreen::_renderTabs()
{
    for (const BillingCategory &category : _categories) {
        // Tabs and usage are looked up by category.position; a category with no stored list shows
        // 0 units and €0.00.
        BillingCategoryTab *tab = _tabs.at(category.position);
        const qint64 units = BillingUsage::units(_usage.value(category.position));
        tab->setUsage(BillingUsage::unitsText(units),
                      BillingUsage::money(BillingUsage::cost(category.unitPrice, units)));
        tab->setChecked(category.position == _selected);
    }
}

void BillingScreen::_renderBalance()
{
    UserDataProvider *provider = AppProviders::instance()->userData();
    // The account's balance, also at an employee's desk (the employee record holds none).
    const QVariant subscribed = provider->accountData().value(QStringLiteral("isSubscribed"));
    // Subscribed accounts see the summed cost of all categories over the loaded period: 1200 units
    // at 0.01 plus 30 at 0.5 gives "€27.00". The cleared style sheet undoes the red of the
    // free-pass case.
    if (subscribed.metaType() == QMetaType::fromType<bool>() && subscribed.toBool()) {
        double total = 0;
        for (const BillingCategory &category : _categories)
            total += BillingUsage::cost(category.unitPrice,
                                        BillingUsage::units(_usage.value(category.position)));
        _balanceCaption->setText(Tr::tr("Total balance"));
        _balanceValue->setText(BillingUsage::money(total));
        _balanceValue->setStyleSheet(QString());
        return;
    }
    // Empty account data counts as no user data and gives all 50 passes; passCount 43 gives "7/50"
    // in red.
    const int remaining = BillingUsage::freePassesRemaining(
        provider->accountData().isEmpty() ? std::nullopt : std::optional(provider->accountData()));
    _balanceCaption->setText(Tr::tr("Free passes remaining"));
    _balanceValue->setText(QString::number(remaining) + QStringLiteral("/50"));
    _balanceValue->setStyleSheet(
        remaining < kRedBelow ? QStringLiteral("color: %1;").arg(kRed.name()) : QString());
}

void BillingScreen::_renderChart()
{
    // Loading takes precedence: while a load runs, the old points stay in _usage but the loading
    // page is shown.
    if (_loading) {
        _chartStack->setCurrentWidget(_loadingPage);
        return;
    }
    // The model sorts the selected category's points; with no list for _selected it is empty and
    // the no-data text shows.
    const UsageChartModel model(_usage.value(_selected));
    if (model.isEmpty()) {
        _chartStack->setCurrentWidget(_noData);
        return;
    }
    const AppLocalizations *messages = AppLocalizations::of(this);
    // Only the "hr" localisation gets Croatian date labels; any other, or none found, uses US
    // English.
    const QLocale locale(messages && messages->localeName() == QLatin1String("hr")
                             ? QLocale(QLocale::Croatian, QLocale::Croatia)
                             : QLocale(QLocale::English, QLocale::UnitedStates));
    QList<toolkit::ChartPoint> points;
    QStringList tips;
    const QString units = Tr::tr(" units");
    for (int k = 0; k < model.count(); ++k) {
        const DailyPoint &point = model.points().at(k);
        // Bottom labels are blank except on multiples of the model's label step; the value is the
        // plain daily count.
        points.append({model.bottomLabel(k, locale), double(point.value)});
        // Tooltip per point: the formatted date, a line break, then the count followed by "
        // units", looked up later by point index.
        tips.append(
            DateFormatter::formatFromMillis(point.date.toMSecsSinceEpoch(), this, false, true) +
            QLatin1Char('\n') + QString::number(point.value) + units);
    }
    // Only a chart already on show (a tab click) moves to its new values; one that replaces the
    // progress ring or the no-data text appears at once.
    const bool onShow = _chartStack->currentWidget() == _chart;
    // Captured before the new layout and points are set, so animateFrom starts from what was last
    // drawn.
    const toolkit::LineChart::Frame before = _chart->frame();
    toolkit::LineChart::Layout layout;
    layout.yMax = model.yMax();
    // The model is captured by copy, since it is a local and the layout is moved into the chart,
    // outliving this call.
    layout.yInterval = [model](double height) { return model.horizontalGridInterval(height); };
    layout.xInterval = [model](double width) { return model.verticalGridInterval(width); };
    layout.labelStep = model.bottomLabelStep();
    layout.border = kBorder;
    layout.lineWidth = 3;
    layout.fillOpacity = 0.15;
    layout.dots = model.showsDots();
    layout.dotRadius = 3;
    layout.dotRim = Qt::white;
    layout.dotRimWidth = 1;
    layout.tooltip = [tips](int index) { return tips.value(index); };
    layout.tooltipFill = kTooltipFill;
    layout.tooltipText = Qt::white;
    _chart->setLayout(std::move(layout));
    // The line colour follows the selected category.
    _chart->setLineColor(_categories.at(_selected).color);
    _chart->setPoints(points);
    if (onShow)
        _chart->animateFrom(before, kChartTransitionMs);
    _chartStack->setCurrentWidget(_chart);
}

void BillingScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Billing & Usage"));
    _manage->setText(Tr::tr("Manage Billing"));
    _noData->setText(Tr::tr("No data available for selected period"));
    // Chart values show truncated to whole numbers: 12.7 shows as "12".
    _chart->setValueFormatter([](double value) { return QString::number(qint64(value)); });
    _rebuildCategories();
    _renderBalance();
    // Every language change therefore also refetches usage under a new generation.
    _loadUsage();
}

void BillingScreen::changeEvent(QEvent *event)
{
    // Texts are rebuilt before the base handler runs.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
