/*
 * Checks ChangeNotifier and StreamNotifier. notifyListeners emits changed and then calls the
 * listeners in the order they were added. The cases cover listeners that remove themselves or
 * later ones, add new ones, or delete the notifier mid-round. A listener can be tied to a context
 * object that removes it. StreamNotifier turns each emission of a source signal into a change
 * until dispose.
 */
#include "toolkit/change_notifier.h"
#include "toolkit/stream_notifier.h"

#include <QtTest>

using toolkit::ChangeNotifier;

// Gives StreamNotifier a signal with an argument; only the emission matters, not the value.
class Source : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void event(int value);
};

class TestNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listenersRunInOrderAfterSignal()
    {
        ChangeNotifier n;
        QStringList calls;
        connect(&n, &ChangeNotifier::changed, this, [&] { calls << "signal"; });
        n.addListener([&] { calls << "a"; });
        n.addListener([&] { calls << "b"; });
        n.notifyListeners();
        // The changed signal fires before the first listener.
        QCOMPARE(calls, QStringList({"signal", "a", "b"}));
    }

    void listenerRemovesItselfWhileNotified()
    {
        ChangeNotifier n;
        QStringList calls;
        // Declared before addListener so that the lambda can capture the id it is assigned.
        ChangeNotifier::ListenerId self = 0;
        self = n.addListener([&] {
            calls << "once";
            n.removeListener(self);
        });
        n.addListener([&] { calls << "after"; });
        n.notifyListeners();
        n.notifyListeners();
        // The self-removed listener runs only once, and the one after it still runs in the same
        // round.
        QCOMPARE(calls, QStringList({"once", "after", "after"}));
    }

    void listenerRemovesLaterOneAndAddsAnother()
    {
        ChangeNotifier n;
        QStringList calls;
        ChangeNotifier::ListenerId later = 0;
        n.addListener([&] {
            calls << "first";
            // A listener removed during a round does not run later in that round.
            n.removeListener(later);
            n.addListener([&] { calls << "added"; });
        });
        // Registered after the first listener, so its removal happens before its turn comes.
        later = n.addListener([&] { calls << "later"; });
        n.notifyListeners();
        // The listener added during the round does not run in that same round.
        QCOMPARE(calls, QStringList({"first"}));
        calls.clear();
        n.notifyListeners();
        // The first listener adds one more each round; the one added last round now runs.
        QCOMPARE(calls, QStringList({"first", "added"}));
    }

    void listenerDeletingNotifierStopsRound()
    {
        auto *n = new ChangeNotifier;
        int after = 0;
        // Deletes the notifier from inside its own round.
        n->addListener([&] { delete n; });
        n->addListener([&] { ++after; });
        n->notifyListeners();
        // No further listener runs once the notifier is gone.
        QCOMPARE(after, 0);
    }

    void contextRemovesListener()
    {
        ChangeNotifier n;
        int calls = 0;
        auto *context = new QObject;
        n.addListener([&] { ++calls; }, context);
        // Deleting the context removes the listener, which hasListeners then confirms.
        delete context;
        n.notifyListeners();
        QCOMPARE(calls, 0);
        QVERIFY(!n.hasListeners());
    }

    void streamNotifierNotifiesOnEveryEventUntilDisposed()
    {
        Source source;
        // Subscribes to the source signal at construction.
        toolkit::StreamNotifier n(&source, &Source::event);
        QVERIFY(n.isSubscribed());
        QSignalSpy spy(&n, &ChangeNotifier::changed);
        Q_EMIT source.event(1);
        Q_EMIT source.event(2);
        QCOMPARE(spy.count(), 2);
        // After dispose, further source emissions emit nothing.
        n.dispose();
        Q_EMIT source.event(3);
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(TestNotifier)
#include "test_notifier.moc"
