// Info bars asked for by a screen: shown later over the screen's window with the asked duration,
// and not at all when the screen closed or went away first.

#include "toolkit/info_bar_host.h"
#include "utils/safe_ui_helpers.h"

#include <QTest>
#include <QWidget>

using toolkit::InfoBarHost;
using toolkit::InfoSeverity;

class TestSafeUIHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownOnALaterTurn();
    void droppedWhenTheScreenIsGone_data();
    void droppedWhenTheScreenIsGone();
};

void TestSafeUIHelpers::shownOnALaterTurn()
{
    QWidget window;
    auto *screen = new QWidget(&window);
    window.show();
    SafeUIHelpers::safeDisplayInfoBar(screen, "Saved", InfoSeverity::Success, "Success");
    QVERIFY(!InfoBarHost::find(&window) || InfoBarHost::find(&window)->bars().isEmpty());
    QTRY_VERIFY(InfoBarHost::find(&window) && InfoBarHost::find(&window)->bars().size() == 1);
    toolkit::InfoBar *bar = InfoBarHost::find(&window)->bars().first();
    QCOMPARE(bar->title(), QStringLiteral("Success"));
    QCOMPARE(bar->message(), QStringLiteral("Saved"));
    QCOMPARE(bar->severity(), InfoSeverity::Success);
    QVERIFY(bar->isClosable());
}

void TestSafeUIHelpers::droppedWhenTheScreenIsGone_data()
{
    QTest::addColumn<int>("when"); // 0: hidden before, 1: hidden after the call, 2: deleted after
    QTest::newRow("closed before the call") << 0;
    QTest::newRow("closed before the microtask") << 1;
    QTest::newRow("destroyed before the microtask") << 2;
}

void TestSafeUIHelpers::droppedWhenTheScreenIsGone()
{
    QFETCH(int, when);
    QWidget window;
    auto *screen = new QWidget(&window);
    window.show();
    if (when == 0)
        screen->hide();
    SafeUIHelpers::safeDisplayInfoBar(screen, "Late", InfoSeverity::Error, "Error");
    if (when == 1)
        screen->hide();
    if (when == 2)
        delete screen;
    // A later bar through the same path is the marker that the first one had its turn.
    auto *other = new QWidget(&window);
    other->show();
    SafeUIHelpers::safeDisplayInfoBar(other, "Marker", InfoSeverity::Info, "Info");
    QTRY_VERIFY(InfoBarHost::find(&window) && !InfoBarHost::find(&window)->bars().isEmpty());
    const auto bars = InfoBarHost::find(&window)->bars();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.first()->message(), QStringLiteral("Marker"));
}

QTEST_MAIN(TestSafeUIHelpers)
#include "test_safe_ui_helpers.moc"
