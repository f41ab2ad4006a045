/*
 * Checks AppTheme. The shared instance starts in System mode, each setMode call emits changed even
 * when the mode stays the same, and the light and dark descriptions take their accents from the
 * toolkit's Accent role for each brightness.
 */
#include "theme.h"

#include <QSignalSpy>
#include <QTest>

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first, in a fresh process: nothing from an earlier run can set the mode.
    void everyRunStartsWithSystem()
    {
        QCOMPARE(AppTheme::instance().mode(), toolkit::ThemeMode::System);
        QCOMPARE(&AppTheme::instance(), &AppTheme::instance());
    }

    void everyAssignmentNotifies_data()
    {
        QTest::addColumn<toolkit::ThemeMode>("mode");
        QTest::newRow("dark") << toolkit::ThemeMode::Dark;
        QTest::newRow("light") << toolkit::ThemeMode::Light;
        QTest::newRow("system") << toolkit::ThemeMode::System;
    }
    void everyAssignmentNotifies()
    {
        QFETCH(toolkit::ThemeMode, mode);
        // A fresh AppTheme rather than instance(), so the shared one keeps its initial mode.
        AppTheme theme;
        QSignalSpy spy(&theme, &AppTheme::changed);
        theme.setMode(mode);
        // Setting the same mode a second time still notifies: two calls give two signals.
        theme.setMode(mode);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(theme.mode(), mode);
    }

    void bothThemesCarryTheOrangeAccent()
    {
        const ThemeDescription light = AppTheme::lightTheme();
        const ThemeDescription dark = AppTheme::darkTheme();
        QVERIFY(!light.dark);
        QVERIFY(dark.dark);
        QCOMPARE(light.accentColor, toolkit::Theme::color(toolkit::ColorRole::Accent, false));
        QCOMPARE(dark.accentColor, toolkit::Theme::color(toolkit::ColorRole::Accent, true));
        for (const QColor &accent : {light.accentColor, dark.accentColor}) {
            // A hue of 15 to 40 degrees with saturation above 200 (of 255) keeps both accents
            // orange.
            QVERIFY2(accent.hue() >= 15 && accent.hue() <= 40, qPrintable(accent.name()));
            QVERIFY(accent.saturation() > 200);
        }
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
