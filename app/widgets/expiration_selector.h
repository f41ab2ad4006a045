#pragma once

#include "models/duration_unit.h"
#include "models/membership_plan.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace toolkit {
class Card;
class ComboBox;
class DatePicker;
} // namespace toolkit

// The membership-plan chooser of the pass dialogs: lists the account's active plans, lets the
// user choose one and, for a plan that expires, a start (today, after the pass's current
// expiry, or a chosen day), shows the end date, and reports the plan, the duration key and the
// expiration date to the dialog that holds it.
//
// Duration keys: "oneWeek" (7 calendar days later, same clock time), "oneMonth", "threeMonths",
// "sixMonths" (calendar months later, local midnight), "oneYear" (local midnight a year later),
// "customDate" (the configuration's customDate) and "membership_" + a plan id (the plan's end).
// Calendar overflow runs on: 31 January + 1 month is 3 March (2 March in a leap year).
//
// Timing: a plan choice, and the dates that follow from the configuration, are reported on a
// later turn of the event loop (a plan choice: plan, key and date, in that order, in one turn);
// a change of the start option or of the picked day is reported at once. Nothing is reported
// after the control is destroyed. "Now" is DateFormatter::now(). UI thread only.
class DynamicExpirationSelector : public QWidget
{
    Q_OBJECT
public:
    // Given by the dialog that holds the control; the callbacks may be empty.
    struct Configuration
    {
        std::optional<QString> selectedDuration;
        std::optional<QDateTime> customDate;
        std::function<void(const std::optional<QString> &key)> onDurationChanged;
        std::function<void(const QDateTime &date)> onDateChanged;
        std::optional<MembershipPlan> selectedPlan;
        std::function<void(const std::optional<MembershipPlan> &plan)> onPlanChanged;
        // The pass's current expiry; base of the start option "afterExpiry".
        std::optional<QDateTime> currentExpiryDate;
    };

    // The active plans of the signed-in login, oldest first; throws on failure.
    using PlanLoader = std::function<QCoro::Task<QList<MembershipPlan>>()>;

    // loader empty: MembershipService::getMembershipPlans. The plans are loaded at
    // once; the first dates are reported on the next turn.
    explicit DynamicExpirationSelector(Configuration configuration, PlanLoader loader = {},
                                       QWidget *parent = nullptr);
    ~DynamicExpirationSelector() override;

    // The configuration-change hook: a selectedPlan with another id replaces the chosen plan; a
    // changed selectedDuration reports its date on the next turn.
    void setConfiguration(Configuration configuration);

    // The unit word for a count: the plural for a count above 1, the singular otherwise
    // ("Day"/"days", "Week"/"weeks", "Month"/"months", "Year"/"years"; Croatian "dan"/"dana",
    // "tjedan"/"tjedana", "mjesec"/"mjeseci", "godina"/"godina"). Also used by the plans screen.
    static QString _getLocalizedDurationUnit(DurationUnit unit, int count, const QWidget *context);
    // "3 months" / "3 mjeseci": the duration and its unit word.
    static QString _getLocalizedValidFor(int duration, DurationUnit unit, const QWidget *context);
    // "10 visits in 1 Month" / "21 dolazak u 1 mjesec": the visit word by the CLDR plural rules.
    static QString _getLocalizedVisitsIn(int quantity, int duration, DurationUnit unit,
                                         const QWidget *context);
    // The plan's line in the plan box: the name alone for an employee plan, else the name and
    // its duration (with the visits for a quantity plan) in brackets.
    static QString _getDisplayText(const MembershipPlan &plan, const QWidget *context);

    // The date of a standard duration key counted from now, or none for another key.
    static std::optional<QDateTime> _calculateStandardDate(const QString &key,
                                                           const QDateTime &now);

    // The six standard keys, in list order.
    static const QStringList &standardDurations();

    // For tests and the dialogs: what the control shows now.
    bool isLoadingPlans() const { return _isLoadingPlans; }
    const QList<MembershipPlan> &membershipPlans() const { return _membershipPlans; }
    const std::optional<MembershipPlan> &selectedPlan() const { return _selectedPlan; }
    const QString &startDateOption() const { return _startDateOption; }
    toolkit::ComboBox *planBox() const { return _planBox; }
    toolkit::ComboBox *startBox() const { return _startBox; }
    toolkit::DatePicker *datePicker() const { return _datePicker; }
    // The "Starts on" note and the end date as shown (empty when hidden).
    QString startsOnText() const;
    QString endDateText() const;

    std::optional<QDateTime> _getEffectiveStartDate() const;
    std::optional<QDateTime> _calculateEndDate() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadMembershipPlans();
    void _calculateAndNotifyExpirationDate();
    void _onPlanSelected(const QVariant &planId);
    void _onStartOptionSelected(const QVariant &option);
    void _onCustomDayPicked(const QDate &day);
    QDateTime _getAfterExpiryStartDate() const;
    void _refresh();
    void _retranslate();
    // Runs fn on a later turn while this control exists.
    void _afterFrame(std::function<void()> fn);

    Configuration _configuration;
    PlanLoader _loader;

    QList<MembershipPlan> _membershipPlans;
    bool _isLoadingPlans = true;
    std::optional<MembershipPlan> _selectedPlan;
    QString _startDateOption = QStringLiteral("today");
    std::optional<QDateTime> _customStartDate;

    QLabel *_planLabel;
    QStackedWidget *_planStack;
    QLabel *_noPlans;
    toolkit::ComboBox *_planBox;
    toolkit::Card *_employeeNote;
    QLabel *_employeeIcon;
    QLabel *_employeeText;
    QWidget *_startSection;
    QLabel *_startLabel;
    toolkit::ComboBox *_startBox;
    toolkit::DatePicker *_datePicker;
    QWidget *_startsOnRow;
    QLabel *_startsOnIcon;
    QLabel *_startsOn;
    toolkit::Card *_endPanel;
    QLabel *_endLabel;
    QLabel *_endDate;
};
