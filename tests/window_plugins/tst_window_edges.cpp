// The host's frameless window under a real X server (Xvfb) with a window manager that honours
// move and resize requests (openbox, see with_window_manager.sh): it is resized from its edges
// and moved by the title bar's drag, the pointer driven through the X server (xdotool), as a
// user's mouse would.

#include "host_window_fixture.h"
#include "platform/window_manager.h"
#include "tests/backend/await_task.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using test_support::awaitTask;

namespace {

// One xdotool command; the X server's pointer moves and presses as a mouse would.
bool pointer(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

bool moveTo(QPoint global)
{
    return pointer(
        {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// Drags with the left button from `from` to `to` in small steps, letting both sides run.
bool drag(QPoint from, QPoint to, const std::function<void()> &whilePressed = {})
{
    if (!moveTo(from))
        return false;
    QTest::qWait(100);
    if (!pointer({"mousedown", "1"}))
        return false;
    QTest::qWait(200);
    if (whilePressed)
        whilePressed();
    for (int step = 1; step <= 10; ++step) {
        if (!moveTo(from + (to - from) * step / 10))
            return false;
        QTest::qWait(30);
    }
    QTest::qWait(100);
    return pointer({"mouseup", "1"});
}

} // namespace

class TestWindowEdges : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;
    std::unique_ptr<platform::WindowManager> _manager;

    QWidget *window() const { return _host.topLevel(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_host.open());
        _manager = std::make_unique<platform::WindowManager>(_host.messenger());
        awaitTask(_manager->ensureInitialized());
        awaitTask(_manager->setTitleBarStyle(platform::TitleBarStyle::Hidden, true));
        awaitTask(_manager->setMinimumSize(QSizeF(400, 300)));
        awaitTask(_manager->setResizable(true));
    }

    void init()
    {
        // The window manager may place a newly mapped window after the first request.
        const QRect start(100, 100, 800, 600);
        for (int attempt = 0; attempt < 5 && window()->frameGeometry() != start; ++attempt) {
            awaitTask(_manager->show());
            awaitTask(_manager->setSize(QSizeF(start.size())));
            awaitTask(_manager->setPosition(QPointF(start.topLeft())));
            (void)QTest::qWaitFor([&] { return window()->frameGeometry() == start; }, 2000);
        }
        QCOMPARE(window()->frameGeometry(), start);
        QVERIFY(window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void resizesFromItsEdges_data()
    {
        QTest::addColumn<QPoint>("grab");  // in the window
        QTest::addColumn<QPoint>("by");    // how far the pointer moves
        QTest::addColumn<QRect>("result"); // the frame afterwards
        QTest::newRow("right edge")
            << QPoint(797, 300) << QPoint(150, 40) << QRect(100, 100, 950, 600);
        QTest::newRow("bottom edge")
            << QPoint(400, 597) << QPoint(-30, 120) << QRect(100, 100, 800, 720);
        QTest::newRow("left edge") << QPoint(2, 300) << QPoint(-60, 0) << QRect(40, 100, 860, 600);
        QTest::newRow("bottom right corner")
            << QPoint(797, 597) << QPoint(100, 50) << QRect(100, 100, 900, 650);
    }
    void resizesFromItsEdges()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, by);
        QFETCH(QRect, result);
        const QPoint from = window()->mapToGlobal(grab);
        QVERIFY(drag(from, from + by));
        QTRY_VERIFY2((window()->frameGeometry().topLeft() - result.topLeft()).manhattanLength() +
                             qAbs(window()->width() - result.width()) +
                             qAbs(window()->height() - result.height()) <=
                         4,
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(window()->x())
                                    .arg(window()->y())
                                    .arg(window()->width())
                                    .arg(window()->height())));
    }

    void aPressInsideDoesNotResize()
    {
        const QPoint from = window()->mapToGlobal(QPoint(400, 300));
        QVERIFY(drag(from, from + QPoint(100, 100)));
        QTest::qWait(300);
        QCOMPARE(window()->frameGeometry(), QRect(100, 100, 800, 600));
    }

    // The title bar's drag area asks the window manager to move the window on its press.
    void movesWithTheTitleBarsDrag()
    {
        const QPoint from = window()->mapToGlobal(QPoint(300, 20));
        QVERIFY(
            drag(from, from + QPoint(120, 80), [this] { awaitTask(_manager->startDragging()); }));
        QTRY_COMPARE(window()->frameGeometry(), QRect(220, 180, 800, 600));
    }
};

QTEST_MAIN(TestWindowEdges)
#include "tst_window_edges.moc"
