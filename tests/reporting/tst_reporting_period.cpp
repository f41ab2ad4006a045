// The reporting period: the ranges of every period on a fixed clock in Europe/Zagreb (around
// both clock changes, at week and month ends, in a leap year), the picker's custom-range dialog
// (Apply only for a start not after the end, Cancel changes nothing, whole days), the picker's
// selection identity, the banner and the labels of both languages.

#include "reporting_desk.h"

#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/content_dialog.h"
#include "toolkit/date_picker.h"
#include "utils/date_formatter.h"
#include "widgets/custom_date_range_dialog.h"
#include "widgets/custom_date_range_display.h"
#include "widgets/duration_picker.h"

#include <vector>

// Registers DurationPeriod as a metatype, so it can be a column of the data tables and a value for
// QFETCH.
Q_DECLARE_METATYPE(DurationPeriod)

namespace {

// Builds a date and time without a zone, so it is read in the system's local zone.
QDateTime at(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

class TestReportingPeriod : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // setLocale on this provider picks the language of the picker labels built afterwards.
    LocalizationProvider _localization;

    // Each call replaces _window. The picker becomes a child of the new window through the layout,
    // so the window from an earlier call is deleted together with its picker.
    DurationPicker *picker(const SelectedDuration &selection, const QString &language = "en")
    {
        _localization.setLocale(AppLocale(language));
        _window = std::make_unique<QWidget>();
        _window->resize(700, 600);
        auto *p = new DurationPicker(DurationPickerConfig::entryLogs(), selection, true);
        auto *layout = new QVBoxLayout(_window.get());
        layout->addWidget(p, 0, Qt::AlignLeft | Qt::AlignTop);
        _window->show();
        // A window that is never exposed only logs a warning, and the checks that follow still
        // run.
        if (!QTest::qWaitForWindowExposed(_window.get()))
            qWarning("not exposed");
        return p;
    }
    // As the user's pick in one of the dialog's date pickers.
    static void pick(toolkit::DatePicker *picker, const QDate &date)
    {
        picker->setDate(date);
        Q_EMIT picker->dateSelected(date);
    }
    // Polls for up to 5 s until the topmost dialog over the window is a CustomDateRangeDialog.
    // Returns null if none appears, and callers check this with QVERIFY.
    CustomDateRangeDialog *openDialog() const
    {
        CustomDateRangeDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = qobject_cast<CustomDateRangeDialog *>(
                    toolkit::ContentDialog::topDialog(_window.get()));
                return dialog != nullptr;
            },
            5000);
        return dialog;
    }

private Q_SLOTS:
    void cleanup()
    {
        // Deletes the window and every widget under it, then drops the fixed clock.
        _window.reset();
        DateFormatter::setClock({});
    }

    // Each row gives a clock time, a period, and the first and last day the period must cover.
    // Weeks run from Monday to Sunday: on Sunday 29 March 2026, the current week is 23 to 29
    // March. "Last n days" starts n days before today and includes today. On 1 November, the last
    // 7 days start on 25 October (eight calendar days) and the last 30 days start on 2 October.
    void ranges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<DurationPeriod>("period");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        using P = DurationPeriod;
        // 29 March 2026: the spring change (a day of 23 hours); 25 October: the autumn one (25).
        QTest::newRow("today") << at(2026, 6, 10, 8, 0) << P::today << QDate(2026, 6, 10)
                               << QDate(2026, 6, 10);
        QTest::newRow("yesterday at 00:30 after the spring change")
            << at(2026, 3, 30, 0, 30) << P::yesterday << QDate(2026, 3, 29) << QDate(2026, 3, 29);
        QTest::newRow("current week on a Sunday")
            << at(2026, 3, 29, 12, 0) << P::currentWeek << QDate(2026, 3, 23) << QDate(2026, 3, 29);
        QTest::newRow("previous week on a Sunday") << at(2026, 3, 29, 12, 0) << P::previousWeek
                                                   << QDate(2026, 3, 16) << QDate(2026, 3, 22);
        QTest::newRow("current week on the Sunday of the autumn change, 23:30")
            << at(2026, 10, 25, 23, 30) << P::currentWeek << QDate(2026, 10, 19)
            << QDate(2026, 10, 25);
        QTest::newRow("previous week on a Monday")
            << at(2026, 6, 8, 9, 0) << P::previousWeek << QDate(2026, 6, 1) << QDate(2026, 6, 7);
        QTest::newRow("current month on a Monday")
            << at(2026, 6, 8, 9, 0) << P::currentMonth << QDate(2026, 6, 1) << QDate(2026, 6, 30);
        QTest::newRow("previous month in January") << at(2026, 1, 15, 10, 0) << P::previousMonth
                                                   << QDate(2025, 12, 1) << QDate(2025, 12, 31);
        QTest::newRow("February in a leap year")
            << at(2028, 2, 10, 10, 0) << P::currentMonth << QDate(2028, 2, 1) << QDate(2028, 2, 29);
        QTest::newRow("previous month in March of a leap year")
            << at(2028, 3, 31, 23, 0) << P::previousMonth << QDate(2028, 2, 1)
            << QDate(2028, 2, 29);
        QTest::newRow("last 7 days at 23:30 on 1 November")
            << at(2026, 11, 1, 23, 30) << P::last7Days << QDate(2026, 10, 25) << QDate(2026, 11, 1);
        QTest::newRow("last 30 days at 23:30 on 1 November")
            << at(2026, 11, 1, 23, 30) << P::last30Days << QDate(2026, 10, 2) << QDate(2026, 11, 1);
        QTest::newRow("last 7 days on the 8th")
            << at(2026, 6, 8, 0, 0) << P::last7Days << QDate(2026, 6, 1) << QDate(2026, 6, 8);
    }
    void ranges()
    {
        QFETCH(QDateTime, now);
        QFETCH(DurationPeriod, period);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // The clock is passed in directly, and this call's result is the expected value for the
        // default clock below.
        const DateRange range = SelectedDuration(period).getDateRange([now] { return now; });
        QVERIFY(range.start && range.end);
        QCOMPARE(*range.start, QDateTime(first, QTime(0, 0)));
        // The whole last second belongs to the day.
        QCOMPARE(*range.end, QDateTime(last, QTime(23, 59, 59, 999)));
        // The screens' default clock is DateFormatter's.
        DateFormatter::setClock([now] { return now; });
        // Only the start is compared again.
        QCOMPARE(*SelectedDuration(period).getDateRange().start, *range.start);
    }

    void customKeepsItsDatesAndIdentity()
    {
        const QDateTime start = at(2026, 1, 2, 13, 14);
        // A custom selection with only a start date.
        const SelectedDuration custom(DurationPeriod::custom, start, std::nullopt);
        const DateRange range = custom.getDateRange();
        // The stored start, 13:14, comes back as is and is not moved to midnight. A missing end
        // stays missing.
        QCOMPARE(range.start, std::optional(start));
        QVERIFY(!range.end);
        const SelectedDuration copy = custom;
        QVERIFY(copy.isSameAs(custom));
        // Passing nullopt to copyWith keeps the existing start. The copy counts as a different
        // selection.
        const SelectedDuration changed = custom.copyWith(std::nullopt, at(2026, 1, 3, 0, 0));
        QVERIFY(!changed.isSameAs(custom));
        QCOMPARE(changed.startDate(), std::optional(start));
        QCOMPARE(changed.endDate(), std::optional(at(2026, 1, 3, 0, 0)));
        // Identity is per object and not per value: two separately built "today" selections are
        // not the same.
        QVERIFY(!SelectedDuration(DurationPeriod::today)
                     .isSameAs(SelectedDuration(DurationPeriod::today)));
        // Gives the enum-qualified name of the period.
        QCOMPARE(durationPeriodText(DurationPeriod::last30Days),
                 QStringLiteral("DurationPeriod.last30Days"));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        // The employee details configuration offers these six periods, in this order.
        QTest::newRow("en") << "en"
                            << QStringList{"Current Month", "Previous Month", "Current Week",
                                           "Previous Week", "Last 30 Days",   "Custom Period"};
        QTest::newRow("hr") << "hr" << QStringList{"Trenutni mjesec", "Prethodni mjesec",
                                                   "Trenutni tjedan", "Prethodni tjedan",
                                                   "Zadnjih 30 dana", "Prilagođeno razdoblje"};
    }
    void labels()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        _localization.setLocale(AppLocale(language));
        _window = std::make_unique<QWidget>();
        auto *p = new DurationPicker(DurationPickerConfig::employeeDetails(),
                                     SelectedDuration(DurationPeriod::currentMonth), false,
                                     _window.get());
        QStringList shown;
        for (const toolkit::ComboItem &item : p->comboBox()->items())
            shown << item.text;
        QCOMPARE(shown, labels);
        QVERIFY(!p->refreshButton());
    }

    void customRangeDialog()
    {
        DurationPicker *p = picker(SelectedDuration(DurationPeriod::today));
        // Records every duration the picker emits, so each step can check how many were emitted.
        std::vector<SelectedDuration> changes;
        connect(p, &DurationPicker::durationChanged, p,
                [&changes](const SelectedDuration &s) { changes.push_back(s); });
        // The edit button appears only while custom is shown.
        QVERIFY(!p->editButton()->isVisibleTo(p));

        // Choosing custom opens the dialog empty, with Apply disabled; Cancel tells nobody.
        p->choosePeriod(DurationPeriod::custom);
        CustomDateRangeDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->startPicker()->date());
        QVERIFY(!dialog->endPicker()->date());
        QVERIFY(!dialog->applyButton()->isEnabled());
        QVERIFY(!dialog->warningRow()->isVisibleTo(dialog));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!toolkit::ContentDialog::topDialog(_window.get()));
        QCOMPARE(int(changes.size()), 0);
        // Cancel emits nothing, but the picker keeps showing custom and offers the edit button to
        // reopen the dialog.
        QCOMPARE(p->shownDuration().period(), DurationPeriod::custom);
        QVERIFY(p->editButton()->isVisibleTo(p));

        // The edit button reopens it; a start after the end warns and keeps Apply disabled.
        QTest::mouseClick(p->editButton(), Qt::LeftButton);
        dialog = openDialog();
        QVERIFY(dialog);
        pick(dialog->startPicker(), QDate(2026, 5, 20));
        pick(dialog->endPicker(), QDate(2026, 5, 19));
        QVERIFY(dialog->warningRow()->isVisibleTo(dialog));
        QVERIFY(!dialog->applyButton()->isEnabled());
        // The same date for both is accepted, and covers that whole day.
        pick(dialog->endPicker(), QDate(2026, 5, 20));
        QVERIFY(!dialog->warningRow()->isVisibleTo(dialog));
        QVERIFY(dialog->applyButton()->isEnabled());
        // The picks' own repaint first.
        QTest::qWait(100);
        saveScreenshot(_window.get(), QStringLiteral("period-custom-dialog"));
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        QTRY_COMPARE(int(changes.size()), 1);
        const SelectedDuration chosen = changes.at(0);
        QCOMPARE(chosen.period(), DurationPeriod::custom);
        // Picking one day for both ends gives a range from 00:00 to 23:59:59.999 of that day.
        QCOMPARE(chosen.startDate(), std::optional(QDateTime(QDate(2026, 5, 20), QTime(0, 0))));
        QCOMPARE(chosen.endDate(),
                 std::optional(QDateTime(QDate(2026, 5, 20), QTime(23, 59, 59, 999))));

        // Choosing custom again opens the dialog with the current dates.
        p->setSelectedDuration(chosen);
        p->choosePeriod(DurationPeriod::custom);
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->startPicker()->date(), std::optional(QDate(2026, 5, 20)));
        QCOMPARE(dialog->endPicker()->date(), std::optional(QDate(2026, 5, 20)));
        // Rejecting the dialog in code acts like Cancel: the number of emitted changes stays at 1.
        dialog->reject();
        QTRY_VERIFY(!toolkit::ContentDialog::topDialog(_window.get()));
        QCOMPARE(int(changes.size()), 1);

        // Any other period is told at once.
        p->choosePeriod(DurationPeriod::yesterday);
        QCOMPARE(int(changes.size()), 2);
        QVERIFY(!p->editButton()->isVisibleTo(p));
    }

    void pickerKeepsWhatItShowsForTheSameSelection()
    {
        const SelectedDuration today(DurationPeriod::today);
        DurationPicker *p = picker(today);
        p->choosePeriod(DurationPeriod::custom);
        CustomDateRangeDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->reject();
        QTRY_VERIFY(!toolkit::ContentDialog::topDialog(_window.get()));
        // The screen rebuilds with its unchanged selection: the picker stays on custom.
        p->setSelectedDuration(today);
        QCOMPARE(p->shownDuration().period(), DurationPeriod::custom);
        // Another selection object is shown.
        p->setSelectedDuration(SelectedDuration(DurationPeriod::today));
        QCOMPARE(p->shownDuration().period(), DurationPeriod::today);
    }

    void banner()
    {
        _localization.setLocale(AppLocale(QStringLiteral("en")));
        _window = std::make_unique<QWidget>();
        auto *display =
            new CustomDateRangeDisplay(SelectedDuration(DurationPeriod::today), _window.get());
        _window->show();
        // The banner stays hidden for any period other than custom.
        QVERIFY(!display->isVisibleTo(_window.get()));
        display->setSelectedDuration(
            SelectedDuration(DurationPeriod::custom, at(2026, 5, 1, 0, 0), std::nullopt));
        // It also stays hidden while a custom range has no end.
        QVERIFY(!display->isVisibleTo(_window.get()));
        display->setSelectedDuration(
            SelectedDuration(DurationPeriod::custom, at(2026, 5, 1, 0, 0), at(2026, 5, 3, 0, 0)));
        QVERIFY(display->isVisibleTo(_window.get()));
        QVERIFY2(display->text().startsWith(QStringLiteral("Custom Range: ")),
                 qPrintable(display->text()));
        // The two dates are joined by " - ".
        QVERIFY(display->text().contains(QStringLiteral(" - ")));
    }
};

int runReportingPeriodTests(int argc, char **argv)
{
    TestReportingPeriod test;
    // Returns the result of qExec, which is nonzero when any test fails.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reporting_period.moc"
