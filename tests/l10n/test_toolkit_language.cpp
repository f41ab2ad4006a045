// The toolkit's own controls in the language chosen in the application, not the system's: a date
// picker and its calendar (which sits in a pop-up window of its own), on an English system (the
// test's environment and default locale).

#include "l10n/localization_provider.h"
#include "toolkit/button.h"
#include "toolkit/date_picker.h"

#include <QCalendarWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Reads the month name from the calendar's month button, found by the object name QCalendarWidget
// gives it; returns an empty string if the button is absent.
QString monthShown(const QCalendarWidget *calendar)
{
    const auto *button =
        calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    return button ? button->text() : QString();
}

QString dateShown(const toolkit::DatePicker &picker)
{
    // The picker's toolkit::Button child is taken as the field that shows the date.
    const auto *button = picker.findChild<toolkit::Button *>();
    return button ? button->text() : QString();
}

} // namespace

class TestToolkitLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The default locale is US English, so any Croatian seen later came from the provider and not
    // from the default.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void datePickerFollowsTheLanguage_data()
    {
        QTest::addColumn<bool>("madeBeforeTheChoice"); // the picker exists before hr is chosen
        QTest::newRow("made in the Croatian tree") << false;
        QTest::newRow("made before the language changed") << true;
    }
    void datePickerFollowsTheLanguage()
    {
        QFETCH(bool, madeBeforeTheChoice);
        LocalizationProvider provider;
        QWidget root;
        // Applying the provider's own locale, en, puts English in force first.
        provider.setLocale(provider.locale());
        if (!madeBeforeTheChoice)
            provider.setLocale(AppLocale("hr"));
        auto *picker = new toolkit::DatePicker(&root);
        picker->setDate(QDate(2024, 1, 15));
        if (madeBeforeTheChoice) {
            // Made before the choice, the calendar first shows the English January.
            QCOMPARE(monthShown(picker->calendar()), QStringLiteral("January"));
            provider.setLocale(AppLocale("hr"));
        }
        root.show();
        picker->openCalendar();

        const QLocale croatian(QLocale::Croatian, QLocale::Croatia);
        QCOMPARE(dateShown(*picker), croatian.toString(QDate(2024, 1, 15), QLocale::ShortFormat));
        // The US short format 1/15/24 must no longer be shown.
        QVERIFY(dateShown(*picker) != QStringLiteral("1/15/24"));
        QCOMPARE(picker->calendar()->locale().language(), QLocale::Croatian);
        QCOMPARE(monthShown(picker->calendar()), QStringLiteral("siječanj"));
        // Croatian weeks start on Monday.
        QCOMPARE(picker->calendar()->firstDayOfWeek(), Qt::Monday);

        // Back in English, the month name and the date field change at once, without QTRY.
        provider.setLocale(AppLocale("en"));
        QCOMPARE(monthShown(picker->calendar()), QStringLiteral("January"));
        QCOMPARE(dateShown(*picker),
                 QLocale(QLocale::English).toString(QDate(2024, 1, 15), QLocale::ShortFormat));
    }
};

QTEST_MAIN(TestToolkitLanguage)
#include "test_toolkit_language.moc"
