/*
 * A membership-plan chooser that loads its plan list through a coroutine, then lets the user pick
 * a plan and, for a non-employee plan, a start option that fixes the end date. All visible state
 * lives in a few fields (_membershipPlans, _isLoadingPlans, _selectedPlan, _startDateOption,
 * _customStartDate). _refresh rebuilds every child widget from those fields, and each handler
 * first updates them and then calls _refresh. Results leave only through the Configuration
 * callbacks. Plan choices and configuration-driven dates are deferred through _afterFrame, while
 * start-option and picked-day changes are reported synchronously.
 */
#include "widgets/expiration_selector.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/calendar_date.h"
#include "services/membership_service.h"
#include "toolkit/card.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/date_picker.h"
#include "toolkit/icon.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Prefix of the duration key reported for a chosen plan; the full key is this prefix followed by
// the plan id.
const QString kMembershipPrefix = QStringLiteral("membership_");
// The three values below are the item values of the start box. kCustomDate doubles as the standard
// duration key for a caller-supplied date.
const QString kToday = QStringLiteral("today");
const QString kAfterExpiry = QStringLiteral("afterExpiry");
const QString kCustomDate = QStringLiteral("customDate");

// The active plans of the signed-in login in the process's store, oldest first.
QCoro::Task<QList<MembershipPlan>> loadPlansOfSignedInLogin()
{
    // The loader used when the caller passes none.
    return MembershipService().getMembershipPlans();
}

// A fixed 16 by 16 slot; _refresh fills it with a 16-pixel icon pixmap in the current theme
// colours.
QLabel *iconLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(16, 16);
    return label;
}

} // namespace

// _selectedPlan is initialised from _configuration, which has already been moved in. This works
// only because _configuration is declared before _selectedPlan, so the declaration order must be
// kept.
DynamicExpirationSelector::DynamicExpirationSelector(Configuration configuration, PlanLoader loader,
                                                     QWidget *parent)
    : QWidget(parent)
    , _configuration(std::move(configuration))
    , _loader(loader ? std::move(loader) : PlanLoader(loadPlansOfSignedInLogin))
    , _selectedPlan(_configuration.selectedPlan)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _planLabel = new QLabel(this);
    column->addWidget(_planLabel);

    // Page indices matter: 0 is the loading ring, 1 is the "no plans" card and 2 is the plan box.
    // _refresh chooses among them by number.
    _planStack = new QStackedWidget(this);
    auto *loading = new toolkit::Card(_planStack, 0);
    loading->setFixedHeight(32);
    auto *ring = new toolkit::ProgressRing(16, loading);
    loading->contentLayout()->addWidget(ring, 0, Qt::AlignCenter);
    _planStack->addWidget(loading);
    auto *empty = new toolkit::Card(_planStack, 12);
    _noPlans = new QLabel(empty);
    _noPlans->setWordWrap(true);
    empty->contentLayout()->addWidget(_noPlans);
    _planStack->addWidget(empty);
    _planBox = new toolkit::ComboBox(_planStack);
    _planBox->setObjectName(QStringLiteral("planBox"));
    _planStack->addWidget(_planBox);
    column->addWidget(_planStack);

    _employeeNote = new toolkit::Card(this, 12);
    _employeeNote->setObjectName(QStringLiteral("employeeNote"));
    auto *employeeRow = new QHBoxLayout;
    _employeeIcon = iconLabel(_employeeNote);
    _employeeText = new QLabel(_employeeNote);
    _employeeText->setWordWrap(true);
    employeeRow->addWidget(_employeeIcon, 0, Qt::AlignTop);
    employeeRow->addWidget(_employeeText, 1);
    _employeeNote->contentLayout()->addLayout(employeeRow);
    column->addWidget(_employeeNote);

    _startSection = new QWidget(this);
    auto *start = new QVBoxLayout(_startSection);
    start->setContentsMargins(0, 8, 0, 0);
    start->setSpacing(8);
    _startLabel = new QLabel(_startSection);
    start->addWidget(_startLabel);
    _startBox = new toolkit::ComboBox(_startSection);
    _startBox->setObjectName(QStringLiteral("startBox"));
    start->addWidget(_startBox);
    _datePicker = new toolkit::DatePicker(_startSection);
    start->addWidget(_datePicker);
    _startsOnRow = new QWidget(_startSection);
    auto *startsOn = new QHBoxLayout(_startsOnRow);
    startsOn->setContentsMargins(0, 0, 0, 0);
    _startsOnIcon = iconLabel(_startsOnRow);
    _startsOn = new QLabel(_startsOnRow);
    startsOn->addWidget(_startsOnIcon);
    startsOn->addWidget(_startsOn, 1);
    start->addWidget(_startsOnRow);
    _endPanel = new toolkit::Card(_startSection, 12);
    _endLabel = new QLabel(_endPanel);
    _endDate = new QLabel(_endPanel);
    _endDate->setObjectName(QStringLiteral("endDate"));
    QFont semiBold = _endDate->font();
    semiBold.setWeight(QFont::DemiBold);
    _endDate->setFont(semiBold);
    _endPanel->contentLayout()->addWidget(_endLabel);
    _endPanel->contentLayout()->addWidget(_endDate);
    start->addWidget(_endPanel);
    column->addWidget(_startSection);

    // Each handler updates the state fields, calls _refresh and then reports through the
    // configuration callbacks.
    connect(_planBox, &toolkit::ComboBox::valueSelected, this,
            &DynamicExpirationSelector::_onPlanSelected);
    connect(_startBox, &toolkit::ComboBox::valueSelected, this,
            &DynamicExpirationSelector::_onStartOptionSelected);
    connect(_datePicker, &toolkit::DatePicker::dateSelected, this,
            &DynamicExpirationSelector::_onCustomDayPicked);
    // Icon pixmaps and the note fill are painted with theme colours, so a theme change triggers a
    // full refresh.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &DynamicExpirationSelector::_refresh);

    // Fills every text and ends in _refresh. Because _isLoadingPlans starts true, the first frame
    // shows the loading page.
    _retranslate();
    // The task is bound to this widget. While it awaits the loader, the loading page stays up.
    toolkit::launch(this, _loadMembershipPlans());
    // The initial date for the configured duration key is reported on a later turn, never inside
    // the constructor.
    _afterFrame([this] { _calculateAndNotifyExpirationDate(); });
}

DynamicExpirationSelector::~DynamicExpirationSelector() = default;

const QStringList &DynamicExpirationSelector::standardDurations()
{
    // Order shown in the duration list, with the custom-date key last.
    static const QStringList keys{QStringLiteral("oneWeek"),     QStringLiteral("oneMonth"),
                                  QStringLiteral("threeMonths"), QStringLiteral("sixMonths"),
                                  QStringLiteral("oneYear"),     kCustomDate};
    return keys;
}

void DynamicExpirationSelector::_afterFrame(std::function<void()> fn)
{
    // Runs fn on a later event-loop turn and only while this widget exists.
    toolkit::microtask(this, std::move(fn));
}

QCoro::Task<> DynamicExpirationSelector::_loadMembershipPlans()
{
    // The widget may be destroyed while the coroutine is suspended, so the guard is checked before
    // any member is touched after the await.
    QPointer<DynamicExpirationSelector> self(this);
    _isLoadingPlans = true;
    _refresh();
    QList<MembershipPlan> plans;
    bool loaded = false;
    try {
        // Both the call and the await sit inside the try, so a loader that throws immediately is
        // handled like one whose task fails.
        auto loading = _loader();
        plans = co_await std::move(loading);
        loaded = true;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading membership plans:" << e.what();
    }
    // After the await, a destroyed widget means nothing else may be touched.
    if (!self)
        co_return;
    // On failure the previous list is kept. On the first load that list is empty, so the "no
    // plans" page appears.
    if (loaded) {
        _membershipPlans = plans;
        // Swaps the preselected plan for the equal entry from the loaded list, so its data comes
        // from the fresh load. A plan with no match stays selected as given.
        if (_selectedPlan) {
            const auto same = std::find(plans.begin(), plans.end(), *_selectedPlan);
            if (same != plans.end())
                _selectedPlan = *same;
        }
    }
    // Clearing the flag before _refresh switches the stack from the ring to the empty card or the
    // plan box.
    _isLoadingPlans = false;
    _refresh();
}

void DynamicExpirationSelector::setConfiguration(Configuration configuration)
{
    // Plans are compared by id only. A new selectedPlan with the same id but other fields does not
    // replace the chosen plan.
    const auto idOf = [](const std::optional<MembershipPlan> &plan) {
        return plan ? std::optional<QString>(plan->id()) : std::nullopt;
    };
    const bool planChanged = idOf(configuration.selectedPlan) != idOf(_configuration.selectedPlan);
    const bool durationChanged = configuration.selectedDuration != _configuration.selectedDuration;
    // Callbacks, customDate and currentExpiryDate are always replaced, whatever changed.
    _configuration = std::move(configuration);
    if (planChanged)
        _selectedPlan = _configuration.selectedPlan;
    // Only a changed duration key triggers a report, and the report happens on a later turn.
    if (durationChanged)
        _afterFrame([this] { _calculateAndNotifyExpirationDate(); });
    _refresh();
}

std::optional<QDateTime> DynamicExpirationSelector::_calculateStandardDate(const QString &key,
                                                                           const QDateTime &now)
{
    // Every calculation works on the local date, so the result depends on the machine's time zone.
    const QDateTime local = now.toLocalTime();
    if (key == QLatin1String("oneWeek"))
        return local.addDays(7); // calendar days: the clock time stays across a DST change
    if (key == QLatin1String("oneMonth"))
        return CalendarDate::monthsLater(local.date(), 1);
    if (key == QLatin1String("threeMonths"))
        return CalendarDate::monthsLater(local.date(), 3);
    if (key == QLatin1String("sixMonths"))
        return CalendarDate::monthsLater(local.date(), 6);
    if (key == QLatin1String("oneYear"))
        return CalendarDate::yearsLater(local.date(), 1);
    // Keys that are not standard durations, including customDate and membership keys, produce no
    // date.
    return std::nullopt;
}

void DynamicExpirationSelector::_calculateAndNotifyExpirationDate()
{
    // A reference into _configuration; it stays valid because nothing below replaces the
    // configuration.
    const std::optional<QString> &key = _configuration.selectedDuration;
    if (!key)
        return;
    std::optional<QDateTime> date;
    // For a membership key the end is computed from the currently selected plan and the current
    // start option, not from the id inside the key.
    if (key->startsWith(kMembershipPrefix))
        date = _selectedPlan ? _calculateEndDate() : std::nullopt;
    else if (*key == kCustomDate)
        date = _configuration.customDate;
    else
        date = _calculateStandardDate(*key, DateFormatter::now());
    // With no date (no key match, no plan, or no custom date), nothing is reported.
    if (!date)
        return;
    // The date is captured now, but the callback is read when the lambda runs. If a
    // setConfiguration call lands in between, its onDateChanged receives the date.
    _afterFrame([this, found = *date] {
        if (_configuration.onDateChanged)
            _configuration.onDateChanged(found);
    });
}

QDateTime DynamicExpirationSelector::_getAfterExpiryStartDate() const
{
    // The next calendar day at local midnight: adding 24 hours to a midnight before the autumn
    // clock change would still fall on the expiry day.
    if (const std::optional<QDateTime> &expiry = _configuration.currentExpiryDate)
        return CalendarDate::localMidnight(expiry->toLocalTime().date().addDays(1));
    // Without a current expiry, "after expiry" starts at the present moment.
    return DateFormatter::now();
}

std::optional<QDateTime> DynamicExpirationSelector::_getEffectiveStartDate() const
{
    // A custom option with no picked day falls through to now below.
    if (_startDateOption == kCustomDate && _customStartDate)
        return _customStartDate;
    if (_startDateOption == kAfterExpiry)
        return _getAfterExpiryStartDate();
    return DateFormatter::now();
}

std::optional<QDateTime> DynamicExpirationSelector::_calculateEndDate() const
{
    if (!_selectedPlan)
        return std::nullopt;
    // The plan derives its expiration from the effective start, which is today, the day after
    // expiry, or the picked day.
    return _selectedPlan->calculateExpirationDate(_getEffectiveStartDate());
}

void DynamicExpirationSelector::_onPlanSelected(const QVariant &planId)
{
    // Reset first, so an invalid QVariant or an id missing from the list leaves no plan selected.
    _selectedPlan.reset();
    for (const MembershipPlan &plan : std::as_const(_membershipPlans)) {
        // The scan does not stop at a match; if ids repeat, the last matching plan wins.
        if (planId.isValid() && plan.id() == planId.toString())
            _selectedPlan = plan;
    }
    // The widget reflects the new plan before any callback runs.
    _refresh();
    // The lambda holds a copy of the chosen plan, so it reports this choice even if another
    // selection happens before it runs.
    _afterFrame([this, plan = _selectedPlan] {
        // Any callback may destroy the widget, so the guard is checked after each one that
        // precedes member access.
        QPointer<DynamicExpirationSelector> self(this);
        if (_configuration.onPlanChanged)
            _configuration.onPlanChanged(plan);
        if (!self)
            return;
        // Clearing the plan clears the duration key and reports no date.
        if (!plan) {
            if (_configuration.onDurationChanged)
                _configuration.onDurationChanged(std::nullopt);
            return;
        }
        if (_configuration.onDurationChanged)
            _configuration.onDurationChanged(kMembershipPrefix + plan->id());
        if (!self)
            return;
        // Employee plans report a date 100 years after today's date; other plans report the end
        // computed from the current start option.
        const std::optional<QDateTime> date =
            plan->type() == MembershipType::employee
                ? std::optional(CalendarDate::yearsLater(DateFormatter::now().date(), 100))
                : _calculateEndDate();
        if (date && _configuration.onDateChanged)
            _configuration.onDateChanged(*date);
    });
}

void DynamicExpirationSelector::_onStartOptionSelected(const QVariant &option)
{
    // An invalid option value falls back to today.
    _startDateOption = option.isValid() ? option.toString() : kToday;
    // Leaving the custom option drops the picked day. Choosing custom again therefore computes
    // from now until a new day is picked.
    if (_startDateOption != kCustomDate)
        _customStartDate.reset();
    _refresh();
    // Unlike a plan choice, this report is immediate. With no plan selected, _calculateEndDate
    // gives none and nothing is reported.
    if (const std::optional<QDateTime> end = _calculateEndDate();
        end && _configuration.onDateChanged)
        _configuration.onDateChanged(*end);
}

void DynamicExpirationSelector::_onCustomDayPicked(const QDate &day)
{
    // The picked day is stored as its local midnight, so the start has no time-of-day part.
    _customStartDate = CalendarDate::localMidnight(day);
    _refresh();
    if (const std::optional<QDateTime> end = _calculateEndDate();
        end && _configuration.onDateChanged)
        _configuration.onDateChanged(*end);
}

namespace {

// With no context widget there is no localisation object, and callers fall back to built-in
// English.
const AppLocalizations *messagesOf(const QWidget *context)
{
    return context ? AppLocalizations::of(context) : nullptr;
}

} // namespace

QString DynamicExpirationSelector::_getLocalizedDurationUnit(DurationUnit unit, int count,
                                                             const QWidget *context)
{
    // Only counts above 1 are plural, so 0 and negative counts take the singular, e.g. count 0
    // with day gives "Day".
    const bool plural = count > 1;
    switch (unit) {
    case DurationUnit::day:
        return AppLocalizations::textAt(context, plural ? QT_TRANSLATE_NOOP("Kivora", "days")
                                                        : QT_TRANSLATE_NOOP("Kivora", "Day"));
    case DurationUnit::week:
        return AppLocalizations::textAt(context, plural ? QT_TRANSLATE_NOOP("Kivora", "weeks")
                                                        : QT_TRANSLATE_NOOP("Kivora", "Week"));
    case DurationUnit::month:
        return AppLocalizations::textAt(context, plural ? QT_TRANSLATE_NOOP("Kivora", "months")
                                                        : QT_TRANSLATE_NOOP("Kivora", "Month"));
    case DurationUnit::year:
        return AppLocalizations::textAt(context, plural ? QT_TRANSLATE_NOOP("Kivora", "years")
                                                        : QT_TRANSLATE_NOOP("Kivora", "Year"));
    }
    // Reached only for a unit value outside the four cases, and then yields an empty word.
    return QString();
}

QString DynamicExpirationSelector::_getLocalizedValidFor(int duration, DurationUnit unit,
                                                         const QWidget *context)
{
    // For example, duration 3 with month gives "3", a space and the plural month word.
    return QString::number(duration) + QLatin1Char(' ') +
           _getLocalizedDurationUnit(unit, duration, context);
}

QString DynamicExpirationSelector::_getLocalizedVisitsIn(int quantity, int duration,
                                                         DurationUnit unit, const QWidget *context)
{
    // Without localisation, only a quantity of exactly 1 takes "visit"; 0 gives "visits".
    const AppLocalizations *l10n = messagesOf(context);
    const QString visits = l10n ? l10n->plural("visit", "visits", quantity)
                                : QString::fromLatin1(quantity == 1 ? "visit" : "visits");
    // For example, quantity 10, duration 1, month gives "10 visits", the translated " in ", and
    // "1" followed by the singular month word.
    return QString::number(quantity) + QLatin1Char(' ') + visits +
           AppLocalizations::textAt(context, QT_TRANSLATE_NOOP("Kivora", " in ")) +
           _getLocalizedValidFor(duration, unit, context);
}

QString DynamicExpirationSelector::_getDisplayText(const MembershipPlan &plan,
                                                   const QWidget *context)
{
    // Employee plans show no duration because they do not expire.
    if (plan.type() == MembershipType::employee)
        return plan.name();
    // A quantity plan stored without a quantity shows its duration alone.
    const QString duration =
        plan.type() == MembershipType::timeWithQuantity && plan.quantity()
            ? _getLocalizedVisitsIn(*plan.quantity(), plan.duration(), plan.durationUnit(), context)
            : _getLocalizedValidFor(plan.duration(), plan.durationUnit(), context);
    // For example, name "Gold" with 3 months becomes "Gold (3 months)".
    return plan.name() + QStringLiteral(" (") + duration + QLatin1Char(')');
}

void DynamicExpirationSelector::_retranslate()
{
    _planLabel->setText(Tr::tr("Select Membership Plan"));
    _planBox->setPlaceholderText(Tr::tr("Select Membership Plan"));
    _noPlans->setText(Tr::tr("No membership plans available"));
    _employeeText->setText(Tr::tr("Employee plans have indefinite validity and don't expire"));
    _startLabel->setText(Tr::tr("Start Date"));
    _startBox->setPlaceholderText(Tr::tr("Select start date"));
    // Replacing the items may drop the box's current value, which _refresh (called at the end)
    // sets again from _startDateOption.
    _startBox->setItems({{kToday, Tr::tr("Today")},
                         {kAfterExpiry, Tr::tr("After Current Expiry")},
                         {kCustomDate, Tr::tr("Custom date")}});
    _datePicker->setPlaceholderText(Tr::tr("Select start date"));
    _endLabel->setText(Tr::tr("Membership End Date"));
    _refresh();
}

void DynamicExpirationSelector::_refresh()
{
    // 0 while loading, then 1 for an empty list or 2 for the plan box, matching the order the
    // pages were added.
    _planStack->setCurrentIndex(_isLoadingPlans ? 0 : _membershipPlans.isEmpty() ? 1 : 2);
    // Pins the stack to the current page's height so a taller hidden page does not reserve space.
    _planStack->setFixedHeight(_planStack->currentWidget()->sizeHint().height());
    // The items are rebuilt on every refresh so that display texts follow the current language.
    QList<toolkit::ComboItem> items;
    for (const MembershipPlan &plan : std::as_const(_membershipPlans))
        items.append({plan.id(), _getDisplayText(plan, this)});
    _planBox->setItems(items);
    // An absent plan is passed as an invalid QVariant, and the selection is also cleared
    // explicitly so the placeholder shows.
    _planBox->setValue(_selectedPlan ? QVariant(_selectedPlan->id()) : QVariant());
    if (!_selectedPlan)
        _planBox->clearSelection();

    // The employee note and the start section are mutually exclusive, and with no plan both are
    // hidden.
    const bool employee = _selectedPlan && _selectedPlan->type() == MembershipType::employee;
    _employeeNote->setVisible(employee);
    _startSection->setVisible(_selectedPlan && !employee);
    // Colours are read from the theme on every refresh; this is what makes the theme connection
    // take effect.
    const toolkit::Theme &theme = toolkit::Theme::instance();
    _employeeNote->setFillColor(theme.color(toolkit::ColorRole::AttentionBackground));
    _employeeIcon->setPixmap(toolkit::Icon::pixmap(toolkit::IconKind::Information, 16,
                                                   theme.color(toolkit::ColorRole::Accent),
                                                   devicePixelRatioF()));
    _startsOnIcon->setPixmap(toolkit::Icon::pixmap(toolkit::IconKind::Calendar, 16,
                                                   theme.color(toolkit::ColorRole::SecondaryText),
                                                   devicePixelRatioF()));
    // Without a plan, or with an employee plan, the start controls keep their last values while
    // hidden.
    if (!_selectedPlan || employee)
        return;

    _startBox->setValue(_startDateOption);
    const bool custom = _startDateOption == kCustomDate;
    _datePicker->setVisible(custom);
    // The picker shows the picked day, or is cleared when none is picked.
    _datePicker->setDate(_customStartDate ? std::optional(_customStartDate->date()) : std::nullopt);
    // The "Starts on" row appears for after-expiry and custom only. For custom with no day picked,
    // the row is visible but its text is empty.
    _startsOnRow->setVisible(_startDateOption != kToday);
    std::optional<QDateTime> shownStart;
    if (_startDateOption == kAfterExpiry)
        shownStart = _getEffectiveStartDate();
    else if (custom)
        shownStart = _customStartDate;
    _startsOn->setText(
        shownStart ? Tr::tr("Starts on") + QStringLiteral(": ") +
                         DateFormatter::formatDateOnly(shownStart->toMSecsSinceEpoch(), this)
                   : QString());
    // The end date is recomputed here as well, so the panel always matches what the handlers
    // report.
    const std::optional<QDateTime> end = _calculateEndDate();
    _endDate->setText(end ? DateFormatter::formatDateOnly(end->toMSecsSinceEpoch(), this)
                          : QString());
}

QString DynamicExpirationSelector::startsOnText() const
{
    // isVisibleTo(this) checks visibility relative to this widget, so the texts are correct even
    // while the selector itself is not shown.
    return _startSection->isVisibleTo(this) && _startsOnRow->isVisibleTo(this) ? _startsOn->text()
                                                                               : QString();
}

QString DynamicExpirationSelector::endDateText() const
{
    return _startSection->isVisibleTo(this) ? _endDate->text() : QString();
}

void DynamicExpirationSelector::changeEvent(QEvent *event)
{
    // Retranslation reruns _refresh, so plan display texts and formatted dates follow the new
    // language too.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
