/*
 * Tests the theme singleton, its named colours and themed icons. Theme::instance is shared by all
 * tests, so cleanup resets the system-dark probe and the light mode after each one. The probe is
 * replaced by lambdas so System mode can be checked against both a dark and a light desktop, and
 * so a desktop change can be triggered on demand.
 */
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QFile>
#include <QSvgRenderer>
#include <QtTest>

using toolkit::ColorRole;
using toolkit::IconKind;
using toolkit::Theme;
using toolkit::ThemeMode;

class TestThemeIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls cleanup after every test function, so one test's mode never leaks into the
    // next.
    void cleanup()
    {
        Theme::instance().setSystemDarkProbe(nullptr);
        Theme::instance().setMode(ThemeMode::Light);
    }

    void modesApplyPaletteAndNotify_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        // Light and Dark ignore the probe, whose value is set opposite to the expected result
        // here; System follows it.
        QTest::newRow("light") << int(ThemeMode::Light) << true << false;
        QTest::newRow("dark") << int(ThemeMode::Dark) << false << true;
        QTest::newRow("system dark") << int(ThemeMode::System) << true << true;
        QTest::newRow("system light") << int(ThemeMode::System) << false << false;
    }
    void modesApplyPaletteAndNotify()
    {
        QFETCH(int, mode);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        Theme &theme = Theme::instance();
        theme.setSystemDarkProbe([systemDark] { return systemDark; });
        QSignalSpy changed(&theme, &Theme::changed);
        theme.setMode(static_cast<ThemeMode>(mode));
        // At least one change notification is required, not exactly one.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(theme.isDark(), dark);
        // The mode must reach the application palette as well as a non-empty application
        // stylesheet.
        QCOMPARE(QApplication::palette().color(QPalette::Window), theme.color(ColorRole::Window));
        QVERIFY(!qApp->styleSheet().isEmpty());
    }

    void systemModeFollowsDesktopChange()
    {
        Theme &theme = Theme::instance();
        bool desktopDark = false;
        theme.setSystemDarkProbe([&] { return desktopDark; });
        theme.setMode(ThemeMode::System);
        QVERIFY(!theme.isDark());
        QWidget window;
        window.show();
        desktopDark = true;
        // A ThemeChange event on a shown window makes the theme ask the probe again; QTRY_VERIFY
        // allows the update to arrive later.
        QEvent change(QEvent::ThemeChange);
        QApplication::sendEvent(&window, &change);
        QTRY_VERIFY(theme.isDark());
    }

    void namedColoursOfBothThemes()
    {
        // Colours are compared as ARGB values, so the alpha part must match as well as the colour.
        QCOMPARE(Theme::color(ColorRole::SecondaryText, false), QColor::fromRgba(0x9E000000));
        QCOMPARE(Theme::color(ColorRole::SecondaryText, true), QColor::fromRgba(0xC5FFFFFF));
        QCOMPARE(Theme::color(ColorRole::Critical, false), QColor::fromRgba(0xFFC42B1C));
        QCOMPARE(Theme::color(ColorRole::Critical, true), QColor::fromRgba(0xFFFF99A4));
        QVERIFY(Theme::color(ColorRole::Success, false).isValid());
        QVERIFY(Theme::color(ColorRole::Caution, true).isValid());
        QCOMPARE(toolkit::StatusColor::Success, 0xFF107C10u);
        QCOMPARE(toolkit::StatusColor::Error, 0xFFE81123u);
        QCOMPARE(toolkit::StatusColor::Warning, 0xFFF7630Cu);
    }

    void everyIconIsEmbedded()
    {
        // Steps through every IconKind value from Information to Sync; each must have an embedded
        // SVG that exists and parses.
        for (int k = int(IconKind::Information); k <= int(IconKind::Sync); ++k) {
            const QString path = toolkit::Icon::resourcePath(static_cast<IconKind>(k));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
        }
    }

    void iconsAreTintedWithTheThemeLive()
    {
        Theme &theme = Theme::instance();
        theme.setMode(ThemeMode::Light);
        const QIcon icon = toolkit::Icon::themed(IconKind::Add);
        // Returns the first fully opaque pixel in row order, taken as the icon's ink; a fully
        // transparent image gives an invalid colour.
        auto inkOf = [](const QIcon &i) {
            const QImage img = i.pixmap(40, 40).toImage();
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    if (qAlpha(img.pixel(x, y)) == 255) {
                        return QColor(img.pixel(x, y));
                    }
                }
            }
            return QColor();
        };
        QCOMPARE(inkOf(icon).rgb(), theme.color(ColorRole::Text).rgb());
        theme.setMode(ThemeMode::Dark);
        // The icon made under Light now renders white, so the tint follows the current mode when
        // it is drawn.
        QCOMPARE(inkOf(icon).rgb(), QColor(Qt::white).rgb());
        // colored keeps the given colour whatever the theme.
        const QIcon red = toolkit::Icon::colored(IconKind::Delete, QColor(Qt::red));
        QCOMPARE(inkOf(red).rgb(), QColor(Qt::red).rgb());
    }
};

QTEST_MAIN(TestThemeIcons)
#include "test_theme_icons.moc"
