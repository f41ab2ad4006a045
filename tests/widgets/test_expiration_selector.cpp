// The expiration selector with a fixed clock (Europe/Zagreb): the standard duration dates, each
// plan type and unit from each start option, the reporting order and timing, the plan box's
// texts in both languages and the unit words.

#include "l10n/localization_provider.h"
#include "toolkit/combo_box.h"
#include "toolkit/date_picker.h"
#include "utils/date_formatter.h"
#include "utils/iso_date_time.h"
#include "widgets/expiration_selector.h"

#include <QCalendarWidget>
#include <QTest>

#include <memory>

namespace {

// Qt::LocalTime makes every built time follow the process's local zone, and the daylight-saving
// rows below depend on that zone; hour and minute default to midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The name falls back to the id when none is given, which is why the plan box below shows texts
// such as "year (1 Year)"; the other fixed arguments are the same for every plan made here.
MembershipPlan plan(const QString &id, MembershipType type, int duration, DurationUnit unit,
                    std::optional<int> quantity = std::nullopt, const QString &name = QString())
{
    return MembershipPlan(id, name.isEmpty() ? id : name, QString(), type, duration, unit, quantity,
                          10.0, QDateTime::fromMSecsSinceEpoch(0), std::nullopt, true,
                          QStringLiteral("owner"));
}

// Five plans: time-only plans by month, by year and by two weeks, a ten-day plan with a quantity
// of 8, and an employee plan; reportingOrder checks that all five load.
QList<MembershipPlan> demoPlans()
{
    return {plan("month", MembershipType::timeOnly, 1, DurationUnit::month),
            plan("year", MembershipType::timeOnly, 1, DurationUnit::year),
            plan("tenDays", MembershipType::timeWithQuantity, 10, DurationUnit::day, 8),
            plan("twoWeeks", MembershipType::timeOnly, 2, DurationUnit::week),
            plan("staff", MembershipType::employee, 1, DurationUnit::month)};
}

// What the selector told, in order: "plan:<id>", "key:<key>", "date:<local ISO>".
struct Recorder
{
    // Callbacks append in the order they run, so comparing the whole list checks both what was
    // reported and its sequence.
    QStringList events;

    DynamicExpirationSelector::Configuration configuration()
    {
        DynamicExpirationSelector::Configuration c;
        // The lambdas capture this, so the recorder must outlive any selector built from its
        // configuration; each test declares the recorder before the selector, so it is destroyed
        // after it.
        c.onPlanChanged = [this](const std::optional<MembershipPlan> &p) {
            events << QStringLiteral("plan:") + (p ? p->id() : QStringLiteral("none"));
        };
        c.onDurationChanged = [this](const std::optional<QString> &key) {
            events << QStringLiteral("key:") + key.value_or(QStringLiteral("none"));
        };
        c.onDateChanged = [this](const QDateTime &date) {
            events << QStringLiteral("date:") + IsoDateTime::localText(date);
        };
        return c;
    }
};

DynamicExpirationSelector::PlanLoader loaderOf(QList<MembershipPlan> plans)
{
    // The list is captured by value, and the task returns it without awaiting anything; tests
    // still wait on isLoadingPlans before using the plans.
    return [plans]() -> QCoro::Task<QList<MembershipPlan>> { co_return plans; };
}

// As the user does it: the item chosen in the open list.
void pick(toolkit::ComboBox *box, const QVariant &value)
{
    // Items are matched by their data, not their text; activated is emitted by hand after
    // setCurrentIndex, as a user's choice would do, so the selector reacts as it does to a pick
    // from the open list.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i) == value) {
            box->setCurrentIndex(i);
            Q_EMIT box->activated(i);
            return;
        }
    }
    // QFAIL returns from this helper only, so the caller's later checks still run after the test
    // has already failed.
    QFAIL(qPrintable(QStringLiteral("no item ") + value.toString()));
}

} // namespace

class TestExpirationSelector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every test installs a fixed clock; clearing it after each one keeps one test's time from
    // leaking into the next.
    void cleanup() { DateFormatter::setClock({}); }
    void standardDates_data();
    void standardDates();
    void configuredDates();
    void planEndDates_data();
    void planEndDates();
    void reportingOrder();
    void texts_data();
    void texts();
    void unitWords_data();
    void unitWords();
};

// Month and year steps overflow past the month's end instead of clamping, and the month and year
// results fall at midnight: 31 Jan 2025 plus one month is 31 Feb, three days past February's 28,
// so 3 Mar; in 2024 it is 2 Mar; 30 Nov plus three months is 30 Feb 2025, so 2 Mar; 29 Feb 2024
// plus a year is 1 Mar 2025.
void TestExpirationSelector::standardDates_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("31 Jan + 1 month, common year")
        << at(2025, 1, 31, 15, 20) << "oneMonth" << at(2025, 3, 3);
    QTest::newRow("31 Jan + 1 month, leap year")
        << at(2024, 1, 31, 15, 20) << "oneMonth" << at(2024, 3, 2);
    QTest::newRow("30 Nov + 3 months") << at(2024, 11, 30, 9) << "threeMonths" << at(2025, 3, 2);
    QTest::newRow("31 Aug + 6 months") << at(2025, 8, 31, 9) << "sixMonths" << at(2026, 3, 3);
    QTest::newRow("29 Feb + 1 year") << at(2024, 2, 29, 18) << "oneYear" << at(2025, 3, 1);
    // Seven calendar days keep the clock time across the autumn change (26 October 2025).
    QTest::newRow("one week over the autumn change")
        << at(2025, 10, 20, 10, 15) << "oneWeek" << at(2025, 10, 27, 10, 15);
    // The spring change also falls inside this week, and the end still keeps 23:30 on the wall
    // clock.
    QTest::newRow("one week over the spring change")
        << at(2025, 3, 28, 23, 30) << "oneWeek" << at(2025, 4, 4, 23, 30);
}

void TestExpirationSelector::standardDates()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, key);
    QFETCH(QDateTime, expected);
    // The static calculation is checked first; then a selector configured with the same key must
    // report exactly that date, once, and only later.
    QCOMPARE(DynamicExpirationSelector::_calculateStandardDate(key, now), expected);

    // The same date reported after the first frame for the configured key.
    DateFormatter::setClock([now] { return now; });
    Recorder recorder;
    auto configuration = recorder.configuration();
    configuration.selectedDuration = key;
    // No plans are loaded, so the key alone decides the date.
    DynamicExpirationSelector selector(configuration, loaderOf({}));
    // Nothing is reported during construction; QTRY_COMPARE spins the event loop until the single
    // report arrives or the wait times out.
    QVERIFY(recorder.events.isEmpty());
    QTRY_COMPARE(recorder.events,
                 QStringList{QStringLiteral("date:") + IsoDateTime::localText(expected)});
}

// A customDate key reports the configured date as it is, time of day included, whatever the clock
// says; the later steps check which changed configurations are reported.
void TestExpirationSelector::configuredDates()
{
    DateFormatter::setClock([] { return at(2025, 1, 31, 12); });
    Recorder recorder;
    auto configuration = recorder.configuration();
    configuration.selectedDuration = QStringLiteral("customDate");
    configuration.customDate = at(2025, 7, 4, 8, 30);
    DynamicExpirationSelector selector(configuration, loaderOf(demoPlans()));
    QTRY_COMPARE(recorder.events, QStringList{"date:2025-07-04T08:30:00.000"});

    // A changed key is reported after the frame; an unknown key and no key report nothing.
    configuration.selectedDuration = QStringLiteral("oneYear");
    selector.setConfiguration(configuration);
    QTRY_COMPARE(recorder.events.size(), 2);
    // oneYear from 31 Jan 2025 12:00 gives 31 Jan 2026 at midnight, so the clock time is dropped
    // for year steps.
    QCOMPARE(recorder.events.last(), QStringLiteral("date:2026-01-31T00:00:00.000"));
    for (const std::optional<QString> &key :
         {std::optional<QString>(QStringLiteral("twoDays")), std::optional<QString>()}) {
        configuration.selectedDuration = key;
        selector.setConfiguration(configuration);
        // A report would come after a frame; waiting 20 ms gives the event loop that chance, and a
        // count still at 2 shows none came.
        QTest::qWait(20);
        QCOMPARE(recorder.events.size(), 2);
    }
    // "membership_" without a chosen plan gives nothing either.
    configuration.selectedDuration = QStringLiteral("membership_month");
    selector.setConfiguration(configuration);
    QTest::qWait(20);
    QCOMPARE(recorder.events.size(), 2);
}

// Each row picks a plan, then a start option: today counts from now, afterExpiry from the day
// after currentExpiry, and customDate from the picked day; with no expiry or no picked day the
// count starts from now.
void TestExpirationSelector::planEndDates_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QDateTime>("currentExpiry");
    QTest::addColumn<QDate>("pickedDay");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime none;
    QTest::newRow("month plan from 31 Jan, common year")
        << at(2025, 1, 31, 11) << "month"
        << "today" << none << QDate() << at(2025, 3, 3);
    QTest::newRow("month plan from 31 Jan, leap year")
        << at(2024, 1, 31, 11) << "month"
        << "today" << none << QDate() << at(2024, 3, 2);
    QTest::newRow("year plan from 29 Feb") << at(2024, 2, 29, 11) << "year"
                                           << "today" << none << QDate() << at(2025, 3, 1);
    QTest::newRow("ten days keep the clock time")
        << at(2025, 1, 10, 14, 30) << "tenDays"
        << "today" << none << QDate() << at(2025, 1, 20, 14, 30);
    QTest::newRow("two weeks") << at(2025, 1, 10, 9) << "twoWeeks"
                               << "today" << none << QDate() << at(2025, 1, 24, 9);
    // An expiry of 10 May makes the start 11 May, and one month on is 11 Jun at midnight.
    QTest::newRow("after an expiry of 10 May")
        << at(2025, 4, 1, 9) << "month"
        << "afterExpiry" << at(2025, 5, 10) << QDate() << at(2025, 6, 11);
    // An expiry of 25 Oct gives a start of 26 Oct and an end of 26 Nov; in the next row the
    // expected 27 Nov shows that the start moves by one calendar day, since 24 hours from midnight
    // on 26 Oct would still be that day.
    QTest::newRow("after an expiry the day before the autumn change")
        << at(2025, 10, 1, 9) << "month"
        << "afterExpiry" << at(2025, 10, 25) << QDate() << at(2025, 11, 26);
    // 26 October 2025 has 25 hours: its midnight plus 24 hours is 23:00 the same day.
    QTest::newRow("after an expiry on the day of the autumn change")
        << at(2025, 10, 1, 9) << "month"
        << "afterExpiry" << at(2025, 10, 26) << QDate() << at(2025, 11, 27);
    // With no stored expiry afterExpiry falls back to now, so this matches a today start for the
    // ten-day plan: 10 Jan 14:30 plus ten days is 20 Jan 14:30.
    QTest::newRow("after expiry without one: from now")
        << at(2025, 1, 10, 14, 30) << "tenDays"
        << "afterExpiry" << none << QDate() << at(2025, 1, 20, 14, 30);
    // The picked 31 Mar is the start; one month on is 31 Apr, which overflows April's 30 days into
    // 1 May.
    QTest::newRow("a chosen day") << at(2025, 1, 10, 9) << "month"
                                  << "customDate" << none << QDate(2025, 3, 31) << at(2025, 5, 1);
    // Choosing customDate without clicking a day counts from now, and planEndDates checks that the
    // start note stays empty.
    QTest::newRow("custom without a day: from now")
        << at(2025, 1, 10, 14, 30) << "tenDays"
        << "customDate" << none << QDate() << at(2025, 1, 20, 14, 30);
}

void TestExpirationSelector::planEndDates()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, planId);
    QFETCH(QString, start);
    QFETCH(QDateTime, currentExpiry);
    QFETCH(QDate, pickedDay);
    QFETCH(QDateTime, expected);

    DateFormatter::setClock([now] { return now; });
    Recorder recorder;
    auto configuration = recorder.configuration();
    // Only a valid expiry is set, so rows without one keep the configuration's default.
    if (currentExpiry.isValid())
        configuration.currentExpiryDate = currentExpiry;
    DynamicExpirationSelector selector(configuration, loaderOf(demoPlans()));
    // pick needs the plan items in the box, so loading must be over first.
    QTRY_VERIFY(!selector.isLoadingPlans());
    pick(selector.planBox(), planId);
    // Picking a plan reports plan, key and date, as reportingOrder shows; clearing them leaves
    // only what the start option reports.
    QTRY_COMPARE(recorder.events.size(), 3);
    recorder.events.clear();

    // A start option or a picked day is reported at once.
    pick(selector.startBox(), start);
    if (pickedDay.isValid()) {
        QVERIFY(selector.datePicker()->isVisibleTo(&selector));
        // Emitting the calendar's clicked signal stands for a click on that day; it runs only
        // after the picker is shown for customDate.
        Q_EMIT selector.datePicker()->calendar()->clicked(pickedDay);
    }
    // last() needs a non-empty list, so emptiness is checked first.
    QVERIFY(!recorder.events.isEmpty());
    QCOMPARE(recorder.events.last(), QStringLiteral("date:") + IsoDateTime::localText(expected));
    // The private calculation, the last reported date and the shown end text must all agree on the
    // same day.
    QCOMPARE(selector._calculateEndDate(), expected);
    QCOMPARE(selector.endDateText(),
             DateFormatter::formatDateOnly(expected.toMSecsSinceEpoch(), &selector));
    // With a stored expiry the effective start is the next day, and the note shows it after
    // "Starts on: ".
    if (start == QLatin1String("afterExpiry") && currentExpiry.isValid()) {
        const QDateTime startDay = currentExpiry.addDays(1);
        QCOMPARE(selector._getEffectiveStartDate(), startDay);
        QCOMPARE(selector.startsOnText(),
                 QStringLiteral("Starts on: ") +
                     DateFormatter::formatDateOnly(startDay.toMSecsSinceEpoch(), &selector));
    }
    if (start == QLatin1String("customDate") && !pickedDay.isValid())
        QCOMPARE(selector.startsOnText(), QString());
}

void TestExpirationSelector::reportingOrder()
{
    DateFormatter::setClock([] { return at(2025, 3, 14, 16, 45); });
    Recorder recorder;
    auto configuration = recorder.configuration();
    // A plan the dialog kept from before, with an old name: re-bound to the loaded one by id.
    configuration.selectedPlan = plan("year", MembershipType::timeOnly, 1, DurationUnit::year,
                                      std::nullopt, QStringLiteral("Old name"));
    // The configured plan's name differs from the loaded one, so a name read back from the loaded
    // plan can only come from a match on the id.
    DynamicExpirationSelector selector(configuration, loaderOf(demoPlans()));
    QTRY_VERIFY(!selector.isLoadingPlans());
    QCOMPARE(selector.membershipPlans().size(), 5);
    QCOMPARE(selector.selectedPlan()->name(), QStringLiteral("year"));
    QCOMPARE(selector.planBox()->value(), QVariant(QStringLiteral("year")));
    // The box text is the plan name with its duration in brackets, the unit word capitalised for a
    // count of 1.
    QCOMPARE(selector.planBox()->currentText(), QStringLiteral("year (1 Year)"));

    // Plan, key and date after the frame, in that order; the employee plan's date is today's
    // date 100 years on at midnight, and it hides the start options.
    pick(selector.planBox(), QStringLiteral("staff"));
    // Nothing is reported synchronously, even for a user's pick.
    QVERIFY(recorder.events.isEmpty());
    QTRY_COMPARE(recorder.events, (QStringList{"plan:staff", "key:membership_staff",
                                               "date:2125-03-14T00:00:00.000"}));
    QVERIFY(selector.findChild<QWidget *>(QStringLiteral("employeeNote"))->isVisibleTo(&selector));
    QVERIFY(!selector.startBox()->isVisibleTo(&selector));
    // The employee plan shows no end text.
    QCOMPARE(selector.endDateText(), QString());

    recorder.events.clear();
    pick(selector.planBox(), QStringLiteral("month"));
    QTRY_COMPARE(recorder.events, (QStringList{"plan:month", "key:membership_month",
                                               "date:2025-04-14T00:00:00.000"}));
    QVERIFY(selector.startBox()->isVisibleTo(&selector));
    // The picker is shown only for customDate, and the start stays on today here.
    QVERIFY(!selector.datePicker()->isVisibleTo(&selector));
    QCOMPARE(selector.startsOnText(), QString()); // "today" has no note
}

// Quantity plans read "<count> visit(s) in <duration> <unit>". Croatian has three visit forms: 1
// and 21 take dolazak, 22 takes dolaska, and 12 takes dolazaka, so the ending digit alone does not
// decide it.
void TestExpirationSelector::texts_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("unit");
    // A quantity of 0 is turned into no quantity in texts(), so the quantity plan row without one
    // falls back to the bare duration.
    QTest::addColumn<int>("quantity"); // 0: none
    QTest::addColumn<QString>("text");

    // Enums go into int columns and texts() casts them back.
    const int quantityPlan = int(MembershipType::timeWithQuantity);
    const int timePlan = int(MembershipType::timeOnly);
    const int month = int(DurationUnit::month);
    QTest::newRow("one visit in one month")
        << QByteArray("en") << quantityPlan << 1 << month << 1 << "Gym (1 visit in 1 Month)";
    QTest::newRow("one visit, Croatian")
        << QByteArray("hr") << quantityPlan << 1 << month << 1 << "Gym (1 dolazak u 1 mjesec)";
    QTest::newRow("22 visits, Croatian few")
        << QByteArray("hr") << quantityPlan << 2 << month << 22 << "Gym (22 dolaska u 2 mjeseci)";
    QTest::newRow("12 visits, Croatian other")
        << QByteArray("hr") << quantityPlan << 1 << month << 12 << "Gym (12 dolazaka u 1 mjesec)";
    QTest::newRow("21 visits, Croatian one")
        << QByteArray("hr") << quantityPlan << 1 << int(DurationUnit::year) << 21
        << "Gym (21 dolazak u 1 godina)";
    QTest::newRow("2 visits in 2 months")
        << QByteArray("en") << quantityPlan << 2 << month << 2 << "Gym (2 visits in 2 months)";
    QTest::newRow("quantity plan without a quantity")
        << QByteArray("en") << quantityPlan << 1 << month << 0 << "Gym (1 Month)";
    QTest::newRow("time plan") << QByteArray("en") << timePlan << 3 << int(DurationUnit::week) << 0
                               << "Gym (3 weeks)";
    QTest::newRow("time plan, Croatian")
        << QByteArray("hr") << timePlan << 10 << int(DurationUnit::day) << 0 << "Gym (10 dana)";
    // The employee plan shows only its name, with no duration.
    QTest::newRow("employee plan")
        << QByteArray("hr") << int(MembershipType::employee) << 1 << month << 0 << "Gym";
}

void TestExpirationSelector::texts()
{
    QFETCH(QByteArray, language);
    QFETCH(int, type);
    QFETCH(int, duration);
    QFETCH(int, unit);
    QFETCH(int, quantity);
    QFETCH(QString, text);

    // The provider's language is set before any text is built, so every text below is in the row's
    // language.
    LocalizationProvider provider;
    provider.setLocale(AppLocale(QString::fromLatin1(language)));
    QWidget root;
    const MembershipPlan gym(QStringLiteral("p"), QStringLiteral("Gym"), QString(),
                             MembershipType(type), duration, DurationUnit(unit),
                             quantity ? std::optional(quantity) : std::nullopt, 0.0, QDateTime(),
                             std::nullopt, true, QString());
    QCOMPARE(DynamicExpirationSelector::_getDisplayText(gym, &root), text);

    // The same text in the plan box, and the control's own texts in the language.
    auto *selector = new DynamicExpirationSelector({}, loaderOf({gym}), &root);
    QTRY_VERIFY(!selector->isLoadingPlans());
    // The box item uses the same text as the static method for the same plan.
    QCOMPARE(selector->planBox()->itemText(0), text);
    QCOMPARE(selector->planBox()->placeholderText(),
             language == "hr" ? QStringLiteral("Odaberite Članarinu")
                              : QStringLiteral("Select Membership Plan"));
}

// English uses the capitalised singular for 0 and 1 and the lowercase plural otherwise; Croatian
// uses tjedan for 0 weeks but tjedana for 5, and dana for 21 days.
void TestExpirationSelector::unitWords_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("word");

    const int day = int(DurationUnit::day), week = int(DurationUnit::week);
    const int month = int(DurationUnit::month), year = int(DurationUnit::year);
    QTest::newRow("0 takes the singular") << QByteArray("en") << day << 0 << "Day";
    QTest::newRow("1 day") << QByteArray("en") << day << 1 << "Day";
    QTest::newRow("2 days") << QByteArray("en") << day << 2 << "days";
    QTest::newRow("21 days, Croatian") << QByteArray("hr") << day << 21 << "dana";
    QTest::newRow("1 week") << QByteArray("en") << week << 1 << "Week";
    QTest::newRow("5 weeks, Croatian") << QByteArray("hr") << week << 5 << "tjedana";
    QTest::newRow("0 weeks, Croatian") << QByteArray("hr") << week << 0 << "tjedan";
    QTest::newRow("12 months") << QByteArray("en") << month << 12 << "months";
    QTest::newRow("1 month, Croatian") << QByteArray("hr") << month << 1 << "mjesec";
    QTest::newRow("1 year") << QByteArray("en") << year << 1 << "Year";
    QTest::newRow("2 years, Croatian") << QByteArray("hr") << year << 2 << "godina";
}

void TestExpirationSelector::unitWords()
{
    QFETCH(QByteArray, language);
    QFETCH(int, unit);
    QFETCH(int, count);
    QFETCH(QString, word);

    LocalizationProvider provider;
    provider.setLocale(AppLocale(QString::fromLatin1(language)));
    QWidget root;
    // The count alone chooses the form; the widget argument is root.
    QCOMPARE(DynamicExpirationSelector::_getLocalizedDurationUnit(DurationUnit(unit), count, &root),
             word);
}

QTEST_MAIN(TestExpirationSelector)
#include "test_expiration_selector.moc"
