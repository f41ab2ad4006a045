/*
 * Checks the coroutine helpers. guarded awaits a task for a QObject and yields an empty value when
 * that object has died. launch runs a task tied to a context. delay resolves to whether its owner
 * still lives. microtask queues a callable that is dropped with its context. Completer delivers
 * one value to an awaiting task. The Screen widget sets flags around its await so each test can
 * see whether the coroutine resumed and whether it touched the widget.
 */
#include "toolkit/completer.h"
#include "toolkit/coro.h"

#include <QLabel>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A screen-like widget whose coroutine awaits, then writes to itself only when still alive.
class Screen : public QLabel
{
public:
    // Sets *resumed whenever the await returns, and *touched and the text only when guarded
    // produced a value.
    QCoro::Task<> load(toolkit::Completer<QString> source, bool *resumed, bool *touched)
    {
        // guarded yields an empty value when this widget is gone by the time the source completes,
        // so nothing below may use this.
        const auto value = co_await toolkit::guarded(this, source.wait());
        *resumed = true;
        if (!value) {
            co_return;
        }
        *touched = true;
        setText(*value);
    }
};

} // namespace

class TestCoro : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guardedResultReachesLiveWidget()
    {
        Screen screen;
        toolkit::Completer<QString> source;
        bool resumed = false;
        bool touched = false;
        // The screen is the launch context as well as the guarded object.
        toolkit::launch(&screen, screen.load(source, &resumed, &touched));
        source.complete(QStringLiteral("loaded"));
        QTRY_VERIFY(resumed);
        QVERIFY(touched);
        QCOMPARE(screen.text(), QStringLiteral("loaded"));
    }

    void resumedAfterWidgetDestroyedTouchesNothing()
    {
        auto *screen = new Screen;
        toolkit::Completer<QString> source;
        bool resumed = false;
        bool touched = false;
        toolkit::launch(screen, screen->load(source, &resumed, &touched));
        // Deleted while load is suspended; the completion afterwards finds no live widget.
        delete screen;
        source.complete(QStringLiteral("late"));
        // The coroutine still runs to its end, but it takes the empty branch and writes nothing to
        // the freed widget.
        QTRY_VERIFY(resumed);
        QVERIFY(!touched);
    }

    void guardedFailureRethrownOnlyWhileAlive()
    {
        QObject owner;
        bool caught = false;
        auto failing = []() -> QCoro::Task<int> {
            // Suspends first, so the exception arises after run is already waiting inside guarded.
            co_await toolkit::nextTurn();
            throw std::runtime_error("boom");
        };
        auto run = [&]() -> QCoro::Task<> {
            try {
                // With the owner still alive, the failure passes through guarded to this catch.
                co_await toolkit::guarded(&owner, failing());
            } catch (const std::runtime_error &) {
                caught = true;
            }
        };
        toolkit::launch(&owner, run());
        QTRY_VERIFY(caught);
    }

    void delayAnswersWhetherOwnerLives()
    {
        auto *owner = new QObject;
        std::optional<bool> alive;
        // The delay is 20ms and the owner is deleted right after launch, so the delay ends with
        // the owner already gone.
        auto run = [&]() -> QCoro::Task<> { alive = co_await toolkit::delay(owner, 20ms); };
        toolkit::launch(nullptr, run());
        delete owner;
        QTRY_VERIFY(alive.has_value());
        // delay answers false because its owner died during the wait.
        QVERIFY(!*alive);
    }

    void microtaskIsQueuedAndDroppedWithContext()
    {
        QObject keep;
        auto *drop = new QObject;
        QStringList calls;
        toolkit::microtask(&keep, [&] { calls << "kept"; });
        toolkit::microtask(drop, [&] { calls << "dropped"; });
        // microtask only queues; neither callable runs synchronously.
        QVERIFY(calls.isEmpty());
        delete drop;
        // The callable whose context was deleted before the queue ran is dropped.
        QTRY_COMPARE(calls, QStringList({"kept"}));
    }

    void completerCompletesOnce()
    {
        toolkit::Completer<int> c;
        QVERIFY(c.complete(1));
        // Only the first complete succeeds; later ones return false and leave the value.
        QVERIFY(!c.complete(2));
        std::optional<int> got;
        // Awaited after completion, so wait must hand back the stored value rather than block.
        auto run = [&]() -> QCoro::Task<> { got = co_await c.wait(); };
        toolkit::launch(nullptr, run());
        QTRY_VERIFY(got.has_value());
        QCOMPARE(*got, 1);
    }
};

QTEST_MAIN(TestCoro)
#include "test_coro.moc"
