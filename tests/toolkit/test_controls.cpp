/*
 * Checks two small input controls. DatePicker shows a placeholder until it has a date, shows the
 * date in the set format, and reports only calendar picks through dateSelected. ToggleSwitch flips
 * its checked state on a click.
 */
#include "toolkit/date_picker.h"
#include "toolkit/toggle_switch.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QtTest>

class TestControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void datePickerStartsEmptyAndCanBeCleared()
    {
        toolkit::DatePicker picker;
        picker.setPlaceholderText("Pick a date");
        picker.setDisplayFormat("yyyy-MM-dd");
        QSignalSpy picked(&picker, &toolkit::DatePicker::dateSelected);
        // date() converts to false when no date is set, both at start and after a null QDate.
        QVERIFY(!picker.date());
        // The picker's only push button carries its visible text.
        auto *button = picker.findChild<QPushButton *>();
        QCOMPARE(button->text(), QStringLiteral("Pick a date"));
        picker.setDate(QDate(2024, 12, 31));
        QCOMPARE(button->text(), QStringLiteral("2024-12-31"));
        picker.setDate(QDate());
        QVERIFY(!picker.date());
        QCOMPARE(button->text(), QStringLiteral("Pick a date"));
        // setDate, including clearing with a null QDate, never emits dateSelected.
        QCOMPARE(picked.count(), 0);
        // A pick in the calendar is the user's choice.
        Q_EMIT picker.calendar()->clicked(QDate(2025, 1, 15));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(*picker.date(), QDate(2025, 1, 15));
    }

    void toggleSwitchToggles()
    {
        toolkit::ToggleSwitch toggle("Beep");
        // Shown so the simulated mouse click reaches the widget.
        toggle.show();
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggled.count(), 1);
    }
};

QTEST_MAIN(TestControls)
#include "test_controls.moc"
