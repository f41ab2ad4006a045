// The client kit's local persistence against the devserver: a server that stops answering
// (SIGSTOP) or dies (SIGKILL) while the desk reads, writes and restarts.
#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/firestore_client.h"
#include "backend/local_store.h"
#include "backend/reference_value.h"
#include "backend/snapshot_poller.h"
#include "await_task.h"
#include "backend_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace backend;
using test_support::awaitTask;

namespace {

// Equality lookup on the passes' redemption field, the read the desk uses to validate a pass.
Query passesByRedemption(const QString &value)
{
    Query q = Query::collection(QStringLiteral("passes"));
    q.filters.append({QStringLiteral("redemption"), Query::Op::Equal, value});
    return q;
}

// All scans ordered by n ascending (false means not descending), so offline scans can be compared
// in the order they were written.
Query scansInOrder()
{
    Query q = Query::collection(QStringLiteral("scans"));
    q.orderBy.append({QStringLiteral("n"), false});
    return q;
}

// Only the permission bits are kept. The stat result is not checked; a missing path leaves the
// zero-initialised struct and so gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

using Filter = Query::Filter;
using Op = Query::Op;

// Queries whose answers the cache must give exactly as the server does.
Query parityQuery(const QString &name)
{
    // Each named case adds filters, an order, a limit or a cursor to the same items query; a name
    // not listed gives the plain collection query.
    Query q = Query::collection(QStringLiteral("items"));
    // Both helpers capture q by reference, so each call appends to the query being returned.
    auto filter = [&](const char *field, Op op, QVariant value) {
        q.filters.append(Filter{QString::fromLatin1(field), op, std::move(value)});
    };
    auto order = [&](const char *field, bool descending = false) {
        q.orderBy.append({QString::fromLatin1(field), descending});
    };
    if (name == "equal") {
        filter("group", Op::Equal, "a");
    } else if (name == "integer equals double") {
        // A double compared against n, which the seed stores as integers, so the integer 4 must
        // still match.
        filter("n", Op::Equal, 4.0);
    } else if (name == "range, implicit order") {
        // A range filter with no orderBy of its own; the name has the order come from the range
        // field.
        filter("n", Op::GreaterThan, 5);
    } else if (name == "range, descending, limit") {
        filter("n", Op::GreaterThanOrEqual, 3);
        order("n", true);
        q.limit = 4;
    } else if (name == "range on texts skips numbers") {
        // The field mixed holds values of many types in the seed; the range is on a text bound
        // and, as the name says, numbers must not match it.
        filter("mixed", Op::LessThan, "m");
    } else if (name == "in") {
        filter("group", Op::In, QVariantList{"a", "c"});
    } else if (name == "not equal skips missing and null") {
        // Items with i % 4 == 3 have no group and item 7 has a null group; the name says neither
        // may match.
        filter("group", Op::NotEqual, "a");
    } else if (name == "not in") {
        filter("group", Op::NotIn, QVariantList{"a", "b"});
    } else if (name == "array contains") {
        filter("tags", Op::ArrayContains, "x");
    } else if (name == "array contains any") {
        filter("tags", Op::ArrayContainsAny, QVariantList{"y", "z"});
    } else if (name == "order skips documents without the field") {
        order("score");
    } else if (name == "order by type, then value") {
        order("mixed");
    } else if (name == "equality, order, limit") {
        filter("group", Op::Equal, "b");
        order("n", true);
        q.limit = 2;
    } else if (name == "nested field") {
        filter("address.city", Op::Equal, "Split");
    } else if (name == "cursor") {
        order("n");
        q.startAfter = {5};
        q.limit = 3;
    } else if (name == "cursor with name") {
        order("group");
        // The cursor gives a group value and then a document reference, items/i04, to split the
        // documents that share group "b".
        q.startAfter = {"b", QVariant::fromValue(ReferenceValue{"items/i04"})};
    }
    return q;
}

// Keeps the order of the documents, so comparing two lists checks the order as well as the
// members.
QStringList pathsOf(const QList<DocumentSnapshot> &docs)
{
    QStringList out;
    for (const DocumentSnapshot &d : docs)
        out.append(d.path);
    return out;
}

} // namespace

// Each test gets in init a fresh devserver started with --test-faults and a signed-in desk in
// _app; the helpers pause, resume, kill or restart that server and build a second desk to see what
// reached it. cleanup resumes the server before dropping the fixture, so a test that ends while
// the server is stopped leaves no stopped process behind.
class TestBackendOffline : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _fixture;
    // The desk under test; several tests destroy it and build a new one on the same fixture to
    // play a restart.
    std::unique_ptr<BackendApp> _app;
    // Data folder of the second desk. It is a member, so it lives as long as the test object,
    // across tests; otherDesk removes its session file each time.
    QTemporaryDir _otherHome;

    // A 2 s read time-out, so a read against a stopped server falls back to the cache within 2 s.
    BackendOptions quickOptions() const
    {
        BackendOptions o = _fixture->options();
        o.readTimeoutMs = 2000;
        return o;
    }

    // An app built on a fixture that already holds a session opens signed in; only otherwise is it
    // signed in with the fixture's account.
    std::unique_ptr<BackendApp> signedInApp()
    {
        auto app = _fixture->newApp(quickOptions());
        if (!app->auth()->currentUser())
            awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                              BackendFixture::kPassword));
        return app;
    }

    // Follows whichever app _app holds now, so calls after a restart go to the new desk.
    FirestoreClient *store() const { return _app->firestore(); }
    // kill() returns before every thread has stopped; a worker still running on another core
    // could answer one more request. Waits until each of the server's threads shows "stopped".
    void pause()
    {
        // Polls the thread list every 1 ms for up to 5 s; if some thread never shows as stopped
        // the loop just ends and the test goes on.
        const auto pid = static_cast<pid_t>(_fixture->server.pid());
        ::kill(pid, SIGSTOP);
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            bool allStopped = true;
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
                // A thread that exits between the listing and the open is skipped rather than
                // counted as running.
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                // "pid (name) S ...": the state follows the name's closing parenthesis.
                const QByteArray line = stat.readAll();
                const qsizetype close = line.lastIndexOf(')');
                // The state letter sits two bytes after the closing parenthesis, past one space,
                // e.g. "12 (name) T ..." gives 'T'. A line without a parenthesis or too short
                // gives '?', which counts as not stopped; 'T' and 't' are the two stopped states.
                const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
                if (state != 'T' && state != 't')
                    allStopped = false;
            }
            if (allStopped)
                return;
            QThread::msleep(1);
        }
    }
    void resume() { ::kill(static_cast<pid_t>(_fixture->server.pid()), SIGCONT); }
    // Starts the server on the port it had before, so the apps already built reach it again
    // without changes.
    bool restartServer()
    {
        return _fixture->server.start({"--port", QString::number(_fixture->server.port())});
    }

    // Another desk: its own local persistence, away from this one's.
    std::unique_ptr<BackendApp> otherDesk()
    {
        // The data folder variable points at _otherHome only while the second desk is built and
        // signed in, then gets this desk's value back.
        const QByteArray own = qgetenv("KIVORA_BACKEND_DATA_DIR");
        qputenv("KIVORA_BACKEND_DATA_DIR", _otherHome.path().toUtf8());
        // With its session file removed, the second desk always starts signed out and signs in
        // afresh.
        QFile::remove(_otherHome.filePath("session.json"));
        auto other = std::make_unique<BackendApp>(_fixture->options(),
                                                  std::make_unique<FileSessionStore>(
                                                      _otherHome.filePath("session.json")));
        if (!other->auth()->currentUser())
            awaitTask(other->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                                BackendFixture::kPassword));
        qputenv("KIVORA_BACKEND_DATA_DIR", own);
        return other;
    }

    // Arms a failure of the server's test fault switch (devserver/test_faults.h).
    bool armFault(const Json &fault)
    {
        // Posts the fault description to the server's test endpoint; true only when the server
        // answers 200, which needs the --test-faults flag given in init.
        TestHttp http;
        return http.postJson(_fixture->server.baseUrl() + QStringLiteral("/__test__/faults"), fault)
                   .status == 200;
    }

    void waitForEmptyQueue(BackendApp *app)
    {
        // The local store is checked first because it is null while signed out; the 40 s allows a
        // long replay.
        QTRY_VERIFY_WITH_TIMEOUT(app->firestore()->localStore()
                                     && app->firestore()->localStore()->queuedBatches() == 0,
                                 40000);
    }

private Q_SLOTS:
    void init()
    {
        // --test-faults enables the endpoint armFault posts to.
        _fixture = std::make_unique<BackendFixture>(QStringList{"--test-faults"});
        QVERIFY(_fixture->start());
        _app = signedInApp();
    }

    void cleanup()
    {
        // The app goes before the server is resumed and the fixture dropped.
        _app.reset();
        if (_fixture)
            resume();
        _fixture.reset();
    }

    void theDeskGoesOnThroughAnOutageAndARestart()
    {
        // Both documents are written and read online, which leaves them in this desk's cache.
        awaitTask(store()->setDocument("passes/p1", {{"redemption", "R-1"}, {"member", "m1"}}));
        awaitTask(store()->setDocument("members/m1", {{"name", "Ana"}, {"visits", 3}}));
        const QuerySnapshot online = awaitTask(store()->runQuery(passesByRedemption("R-1")));
        QCOMPARE(online.documents.size(), 1);
        QVERIFY(!online.documents[0].fromCache);
        awaitTask(store()->getDocument("members/m1"));

        // From here the server answers nothing until it is killed.
        pause();
        // Passes seen before validate as before, from the cache.
        const QuerySnapshot cached = awaitTask(store()->runQuery(passesByRedemption("R-1")));
        QCOMPARE(cached.documents.size(), 1);
        QVERIFY(cached.documents[0].fromCache);
        QCOMPARE(cached.documents[0].data, online.documents[0].data);
        // A pass never seen online is not in the cache: the offline answer is empty, not an error.
        QVERIFY(awaitTask(store()->runQuery(passesByRedemption("R-2"))).documents.isEmpty());
        QCOMPARE(awaitTask(store()->getDocument("members/m1")).data.value("name").toString(),
                 QStringLiteral("Ana"));
        // Scans, a check-in batch and a new member resolve once queued.
        for (int n = 0; n < 3; ++n)
            awaitTask(store()->addDocument("scans", {{"n", n}, {"pass", "p1"}}), 5000);
        // A batch of a set and an update commits as one queued batch; the update's visits of 4
        // shows at once in the local view.
        awaitTask(store()->commit({Write::set("sessions/s1", {{"employee", "e1"}}),
                                   Write::update("members/m1", {{"visits", 4}})}),
                  5000);
        const QString member = awaitTask(store()->addDocument("members", {{"name", "Bo"}}), 5000);
        const DocumentSnapshot local = awaitTask(store()->getDocument("members/m1"));
        QVERIFY(local.fromCache);
        QVERIFY(local.hasPendingWrites);
        QCOMPARE(local.data.value("visits").toLongLong(), qint64(4));

        // The server dies; the desk restarts during the outage, signed in from its stored
        // session, and goes on scanning.
        _fixture->server.killHard();
        const QString uid = _app->auth()->currentUser()->uid;
        // The old app is destroyed before the new one opens the same local store and session.
        _app.reset();
        _app = _fixture->newApp(quickOptions());
        QVERIFY(_app->auth()->currentUser());
        QCOMPARE(_app->auth()->currentUser()->uid, uid);
        QCOMPARE(awaitTask(store()->runQuery(passesByRedemption("R-1"))).documents.size(), 1);
        awaitTask(store()->addDocument("scans", {{"n", 3}, {"pass", "p1"}}), 5000);
        // Three scans queued before the restart and one after: the queue survived the restart.
        QCOMPARE(store()->localQuery(scansInOrder()).size(), 4);

        // Once the server is back the queue is replayed; waitForEmptyQueue waits until every batch
        // is acknowledged.
        QVERIFY(restartServer());
        waitForEmptyQueue(_app.get());
        // A second desk with its own empty cache reads what the server holds, so nothing here
        // comes from this desk's cache.
        auto other = otherDesk();
        const QuerySnapshot scans = awaitTask(other->firestore()->runQuery(scansInOrder()));
        QCOMPARE(scans.documents.size(), 4);
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(scans.documents[n].data.value("n").toLongLong(), qint64(n));
            // Strictly rising create times show the queued scans reached the server in the order
            // they were written.
            if (n > 0)
                QVERIFY(scans.documents[n - 1].createTime < scans.documents[n].createTime);
        }
        QCOMPARE(awaitTask(other->firestore()->getDocument("members/m1")).data.value("visits"),
                 QVariant(qint64(4)));
        QVERIFY(awaitTask(other->firestore()->getDocument("sessions/s1")).exists);
        QCOMPARE(awaitTask(other->firestore()->getDocument(member)).data.value("name").toString(),
                 QStringLiteral("Bo"));
        // The cache holds the server's values, nothing pending.
        const QList<DocumentSnapshot> held = store()->localQuery(scansInOrder());
        QCOMPARE(held.size(), 4);
        for (int n = 0; n < 4; ++n) {
            QVERIFY(!held[n].hasPendingWrites);
            QCOMPARE(held[n].data, scans.documents[n].data);
        }
    }

    void aRejectedReplayIsDroppedAndTheRestGoThrough_data()
    {
        // Two ways the queued update fails on replay: the member is deleted by another desk, or
        // the server refuses member writes.
        QTest::addColumn<bool>("denied");
        QTest::newRow("member deleted meanwhile") << false;
        QTest::newRow("write refused") << true;
    }

    void aRejectedReplayIsDroppedAndTheRestGoThrough()
    {
        QFETCH(bool, denied);
        // The member exists on the server first, so the queued update is valid when written.
        awaitTask(store()->setDocument("members/gone", {{"name", "Cy"}}));
        pause();
        // The update is queued between two scans, so the replay must drop it and still send the
        // scan after it.
        awaitTask(store()->addDocument("scans", {{"n", 0}}), 20000);
        awaitTask(store()->updateDocument("members/gone", {{"visits", 1}}), 20000);
        awaitTask(store()->addDocument("scans", {{"n", 1}}), 20000);
        // The app goes while the server is stopped; the queue stays in the local store for the
        // next app to replay.
        _app.reset();
        resume();
        if (denied) {
            // The store refuses the member's write for good (as its rules would).
            QVERIFY(armFault({{"denyCommits", {{"collection", "members"}, {"count", 1}}}}));
        } else {
            auto other = otherDesk();
            // Deleting the member makes the queued update fail on a missing document.
            awaitTask(other->firestore()->deleteDocument("members/gone"));
        }
        // The replay must log the dropped write with the server's status; the pattern accepts the
        // statuses either case can give.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("rejected a queued write to members/gone "
                               "\\((NOT_FOUND|FAILED_PRECONDITION|PERMISSION_DENIED)\\)"));
        _app = signedInApp();
        waitForEmptyQueue(_app.get());
        const QuerySnapshot scans = awaitTask(store()->runQuery(scansInOrder()));
        // Both scans arrived; only the update was dropped.
        QCOMPARE(scans.documents.size(), 2);
        // The refused write is taken out of the local view too.
        const DocumentSnapshot member = awaitTask(store()->getDocument("members/gone"));
        // Refused, the member still exists; deleted, it does not. In neither case does it carry
        // the dropped visits.
        QCOMPARE(member.exists, denied);
        QVERIFY(!member.data.contains("visits"));
        // The local view of the member gives the same answer as the read.
        QCOMPARE(store()->localDocument("members/gone")->exists, denied);
        QVERIFY(!store()->localDocument("members/gone")->data.contains("visits"));
    }

    // A store that answers 503 cannot serve now: the cache answers and the writes wait queued,
    // as for a store that does not answer at all.
    void anUnavailableStoreIsAnsweredFromTheCache_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("query") << "query";
        QTest::newRow("count") << "count";
        QTest::newRow("write") << "write";
    }

    void anUnavailableStoreIsAnsweredFromTheCache()
    {
        QFETCH(QString, call);
        awaitTask(store()->setDocument("passes/p1", {{"redemption", "R-1"}, {"member", "m1"}}));
        // The query is run online once so the pass is in the cache before the store fails.
        QCOMPARE(awaitTask(store()->runQuery(passesByRedemption("R-1"))).documents.size(), 1);
        if (call == "query") {
            // Makes the store fail the next query on passes.
            QVERIFY(armFault({{"failQueries", {{"collection", "passes"}, {"count", 1}}}}));
            const QuerySnapshot cached = awaitTask(store()->runQuery(passesByRedemption("R-1")));
            QCOMPARE(cached.documents.size(), 1);
            QVERIFY(cached.documents[0].fromCache);
            QCOMPARE(cached.documents[0].data.value("member").toString(), QStringLiteral("m1"));
        } else if (call == "count") {
            QVERIFY(armFault({{"failAggregations", {{"collection", "passes"}, {"count", 1}}}}));
            // The count of one comes from the cached pass.
            QCOMPARE(awaitTask(store()->count(passesByRedemption("R-1"))), qint64(1));
        } else {
            // Makes the store fail the next commit to scans.
            QVERIFY(armFault({{"failCommits", {{"collection", "scans"}, {"count", 1}}}}));
            // Resolves once queued, without the read time-out's wait; sent again once the
            // store answers, and there once.
            QElapsedTimer queued;
            queued.start();
            awaitTask(store()->addDocument("scans", {{"n", 0}}), 5000);
            // Must resolve in less than the 2 s read time-out of quickOptions.
            QVERIFY2(queued.elapsed() < quickOptions().readTimeoutMs,
                     qPrintable(QString::number(queued.elapsed())));
            waitForEmptyQueue(_app.get());
            // The second desk finds one scan: the write was sent again and did not land twice.
            QCOMPARE(awaitTask(otherDesk()->firestore()->runQuery(scansInOrder())).documents.size(),
                     1);
        }
        // The store answers again: so do the reads.
        QTRY_VERIFY_WITH_TIMEOUT(
            !awaitTask(store()->runQuery(passesByRedemption("R-1"))).documents.value(0).fromCache,
            10000);
    }

    // The store stops answering (frozen): a read the cache can answer waits only a few times
    // the store's recent answer times, not the whole read time-out; the store here would answer
    // again after 4 s of an 8 s time-out, long after the cache did. A store that has been
    // answering slowly is waited for as long as it answers within the time-out.
    void aFrozenStoreIsNotWaitedForButASlowOneIs_data()
    {
        // When true, the store's earlier answers took 2.5 s each.
        QTest::addColumn<bool>("slowBefore"); // the store's last answers took 2.5 s
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("answering fast, then frozen") << false << true;
        QTest::newRow("answering slowly") << true << false;
    }
    void aFrozenStoreIsNotWaitedForButASlowOneIs()
    {
        QFETCH(bool, slowBefore);
        QFETCH(bool, fromCache);
        // An 8 s read time-out, longer than the 4 s the store stays frozen below.
        BackendOptions options = _fixture->options();
        options.readTimeoutMs = 8000;
        _app.reset();
        _app = _fixture->newApp(options);
        // The new app may have opened signed in from the session left by the one it replaced.
        if (!_app->auth()->currentUser())
            awaitTask(_app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                               BackendFixture::kPassword));
        awaitTask(store()->setDocument("members/m1", {{"name", "Ana"}}));
        // Read online, so the member is cached and the store's answer time is measured.
        QVERIFY(!awaitTask(store()->getDocument("members/m1")).fromCache);
        // Stops the store now and schedules its resume ms later; the timer fires while the read
        // that follows waits inside awaitTask.
        auto answersAgainAfter = [this](int ms) {
            pause();
            QTimer::singleShot(ms, this, [this] { resume(); });
        };
        // Two documents not held in the cache: each read must wait the full 2.5 s for the store.
        if (slowBefore) {
            // Not held in the cache: waited for in full, and so learnt to be slow.
            for (const char *unseen : {"members/unseen1", "members/unseen2"}) {
                answersAgainAfter(2500);
                QVERIFY(!awaitTask(store()->getDocument(unseen)).fromCache);
            }
        }
        // Fast before: frozen 4 s, and the cache answers well before. Slow before: frozen 2.5 s,
        // within the time-out, and the store's answer is taken.
        answersAgainAfter(slowBefore ? 2500 : 4000);
        const DocumentSnapshot read = awaitTask(store()->getDocument("members/m1"));
        QCOMPARE(read.fromCache, fromCache);
        QCOMPARE(read.data.value("name").toString(), QStringLiteral("Ana"));
        if (fromCache) {
            // Until the store answers again, reads go to the cache at once.
            QVERIFY(store()->offline());
            // R-1 was never written in this test, so the cache gives an empty answer at once.
            QVERIFY(awaitTask(store()->runQuery(passesByRedemption("R-1"))).documents.isEmpty());
        }
        // After the resume, reads go back to the store within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(store()->getDocument("members/m1")).fromCache, 20000);
    }

    void theCacheAnswersAsTheServerDoes_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"equal", "integer equals double", "range, implicit order", "range, descending, limit",
              "range on texts skips numbers", "in", "not equal skips missing and null", "not in",
              "array contains", "array contains any", "order skips documents without the field",
              "order by type, then value", "equality, order, limit", "nested field", "cursor",
              "cursor with name"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void theCacheAnswersAsTheServerDoes()
    {
        QFETCH(QString, name);
        // Twelve values of many types, one per item, so ordering and ranges on mixed meet each
        // type.
        const QVariantList mixed{"apple", 3, QVariant::fromValue(nullptr), "zebra", true, 2.5,
                                 QVariantList{1}, "Mango", QVariantMap{{"k", 1}}, 10, "m", false};
        QList<Write> seed;
        // Seed: group is a, b, c by i % 3 except none when i % 4 == 3 and null for item 7; score
        // only for even i; tags x and y when i % 3 == 0, else z. E.g. "equal" on group a matches
        // items 0, 6 and 9, as item 3 has no group.
        for (int i = 0; i < 12; ++i) {
            QVariantMap data{{"n", i}, {"mixed", mixed[i]}};
            if (i % 4 != 3)
                data.insert("group", QStringList{"a", "b", "c"}[i % 3]);
            if (i == 7)
                data.insert("group", QVariant::fromValue(nullptr));
            if (i % 2 == 0)
                data.insert("score", i * 1.5);
            data.insert("tags", i % 3 == 0 ? QVariantList{"x", "y"} : QVariantList{"z"});
            data.insert("address", QVariantMap{{"city", i < 6 ? "Split" : "Zagreb"}});
            // Two-digit padded paths keep the path order the same as the order of i.
            seed.append(Write::set(QStringLiteral("items/i%1").arg(i, 2, 10, QLatin1Char('0')), data));
        }
        awaitTask(store()->commit(seed));
        // A query over the whole collection puts every item into the cache before the query is
        // compared.
        awaitTask(store()->runQuery(Query::collection(QStringLiteral("items"))));
        const Query query = parityQuery(name);
        const QuerySnapshot server = awaitTask(store()->runQuery(query));
        // The paths must match in content and in order.
        QCOMPARE(pathsOf(store()->localQuery(query)), pathsOf(server.documents));
    }

    void aLiveQueryShowsALocalAddAtOnce()
    {
        // The first ten members by name; the test adds the only member.
        Query page = Query::collection(QStringLiteral("members"));
        page.orderBy.append({QStringLiteral("name"), false});
        page.limit = 10;
        // The interval is long: only the local write can bring the second delivery.
        SnapshotPoller poller(store(), page, 600000);
        QSignalSpy changes(&poller, &SnapshotPoller::queryChanged);
        poller.start();
        // The first delivery comes when the poller starts.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
        pause();
        awaitTask(store()->addDocument("members", {{"name", "Dee"}}), 5000);
        // No waiting: the delivery for the local add must be there by the time the add resolves.
        QVERIFY(changes.size() >= 2);
        const QuerySnapshot shown = changes.last()[0].value<QuerySnapshot>();
        QCOMPARE(shown.documents.size(), 1);
        QCOMPARE(shown.documents[0].data.value("name").toString(), QStringLiteral("Dee"));
        QVERIFY(shown.documents[0].hasPendingWrites);
    }

    void signOutDeletesTheCacheAndKeepsUnsentWrites()
    {
        awaitTask(store()->setDocument("members/m1", {{"name", "Ana"}}));
        QVERIFY(store()->localDocument("members/m1"));
        // The local data folder is the one named by this variable: the folder 0700 and each file
        // in it 0600.
        const QString folder = qEnvironmentVariable("KIVORA_BACKEND_DATA_DIR");
        QCOMPARE(modeOf(folder), mode_t(0700));
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            QCOMPARE(modeOf(file.filePath()), mode_t(0600));
        // Killed rather than stopped: a send already in a stopped server's socket would still
        // land when it resumes, as any sent write does.
        _fixture->server.killHard();
        // Queued, as the server is dead.
        awaitTask(store()->addDocument("scans", {{"n", 7}}), 5000);
        _app->auth()->signOut();
        // Signed out, the client has no local store at all.
        QVERIFY(!store()->localStore());
        QVERIFY(restartServer());
        // Signed out, nothing of the queue is sent; the next sign-in sends it.
        QTest::qWait(1500);
        QVERIFY(awaitTask(otherDesk()->firestore()->runQuery(scansInOrder())).documents.isEmpty());
        awaitTask(_app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                           BackendFixture::kPassword));
        // Signing in again gives an empty cache, but the queue was kept and is now sent.
        QVERIFY(!store()->localDocument("members/m1"));
        waitForEmptyQueue(_app.get());
        QCOMPARE(awaitTask(store()->runQuery(scansInOrder())).documents.size(), 1);
    }

    void manyQueuedWritesComeBackAndAreAllAcknowledged()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("q.sqlite"));
        const ValueJson values(QStringLiteral("projects/p/databases/(default)/documents"));
        // kDocs members are held in the cache; kRewritten of the first scans are rewritten by
        // later batches.
        constexpr int kDocs = 600;
        constexpr int kRewritten = 50;
        auto scanPath = [](int i) { return QStringLiteral("scans/s%1").arg(i); };
        auto memberPath = [](int i) { return QStringLiteral("members/m%1").arg(i); };
        // One big batch over documents held and new ones (a document written twice, others
        // deleted), then one batch per document rewriting the first scans.
        QList<Write> big;
        {
            // The store is closed at the end of this block, so the checks below read what was
            // written to disk.
            LocalStore store(db, QStringLiteral("u"), values);
            QList<DocumentSnapshot> held;
            for (int i = 0; i < kDocs; ++i) {
                DocumentSnapshot doc;
                doc.path = memberPath(i);
                doc.exists = true;
                doc.data = {{"n", -1}, {"keep", true}};
                held.append(doc);
            }
            store.putRemote(held);
            for (int i = 0; i < kDocs; ++i) {
                big.append(Write::set(scanPath(i), {{"n", i}}));
                big.append(Write::update(memberPath(i), {{"n", i}}));
                // Even members get a second update in the same batch, so one batch writes them
                // twice.
                if (i % 2 == 0)
                    big.append(Write::update(memberPath(i), {{"twice", true}}));
                // Every tenth member (i % 10 == 9) is deleted after its updates in the same batch.
                if (i % 10 == 9)
                    big.append(Write::remove(memberPath(i)));
            }
            store.append(big);
            // One batch per scan, s0 to s49, rewriting n to 1000 + i.
            for (int i = 0; i < kRewritten; ++i)
                store.append({Write::set(scanPath(i), {{"n", 1000 + i}})});
        }
        // Opened again, the local views are the held documents with the queue applied in order.
        LocalStore store(db, QStringLiteral("u"), values);
        // One big batch plus 50 rewrites, so 51 batches.
        QCOMPARE(store.queuedBatches(), qint64(1 + kRewritten));
        auto data = [&store](const QString &path) {
            // A missing or deleted document reads as {"missing": true}, so it can be compared like
            // any other value.
            const std::optional<DocumentSnapshot> doc = store.document(path);
            return doc && doc->exists ? doc->data : QVariantMap{{"missing", true}};
        };
        auto pending = [&store](const QString &path) {
            const std::optional<DocumentSnapshot> doc = store.document(path);
            return doc && doc->hasPendingWrites;
        };
        // s0 shows the rewrite (1000) applied over the big batch's 0; s50 was never rewritten and
        // keeps 50.
        QCOMPARE(data(scanPath(0)), (QVariantMap{{"n", 1000}}));
        QCOMPARE(data(scanPath(kRewritten)), (QVariantMap{{"n", kRewritten}}));
        // The updates merge into the held fields: keep stays and the second update's twice is
        // added.
        QCOMPARE(data(memberPath(2)), (QVariantMap{{"n", 2}, {"keep", true}, {"twice", true}}));
        QCOMPARE(data(memberPath(9)), (QVariantMap{{"missing", true}}));

        // The big batch comes first, whole and in order.
        std::optional<LocalStore::Batch> batch = store.first();
        QVERIFY(batch);
        QCOMPARE(batch->writes.size(), big.size());
        for (qsizetype k = 0; k < big.size(); ++k)
            QCOMPARE(batch->writes[k].path, big[k].path);
        // Acknowledged, documents written only by the big batch are no longer pending; s0 still
        // is, its rewrite still queued.
        store.acknowledge(batch->seq);
        QVERIFY(!pending(scanPath(kRewritten)));
        QVERIFY(!pending(memberPath(2)));
        QVERIFY(pending(scanPath(0)));
        // What the store now holds of a rewritten scan is the big batch's write: a refused
        // rewrite goes back to it.
        batch = store.first();
        QVERIFY(batch);
        QCOMPARE(batch->writes.first().path, scanPath(0));
        // reject returns the paths it touched, and s0 goes back to the big batch's 0.
        QCOMPARE(store.reject(batch->seq), QStringList{scanPath(0)});
        QCOMPARE(data(scanPath(0)), (QVariantMap{{"n", 0}}));
        // The remaining 49 rewrites are acknowledged one by one in queue order.
        for (int i = 1; i < kRewritten; ++i) {
            batch = store.first();
            QVERIFY(batch);
            QCOMPARE(batch->writes.first().path, scanPath(i));
            store.acknowledge(batch->seq);
        }
        QVERIFY(!store.first());
        QCOMPARE(store.queuedBatches(), qint64(0));
        for (int i = 0; i < kDocs; ++i) {
            QVERIFY(!pending(scanPath(i)));
            QVERIFY(!pending(memberPath(i)));
            // Final scans: s0 keeps 0 after the rejected rewrite, s1 to s49 hold 1000 + i, the
            // rest i.
            QCOMPARE(data(scanPath(i)),
                     (QVariantMap{{"n", i > 0 && i < kRewritten ? 1000 + i : i}}));
            QVariantMap member{{"n", i}, {"keep", true}};
            if (i % 2 == 0)
                member.insert("twice", true);
            if (i % 10 == 9)
                member = {{"missing", true}};
            QCOMPARE(data(memberPath(i)), member);
        }
    }

    void aQueueCutShortLosesAtMostTheBatchBeingAppended()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("q.sqlite"));
        const ValueJson values(QStringLiteral("projects/p/databases/(default)/documents"));
        constexpr int kBatches = 4;
        // A child appends and then dies without closing, as a crash would leave the files.
        int sizes[kBatches + 1] = {};
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        // The child appends and leaves with _exit, so no destructor runs and the store is never
        // closed.
        const pid_t child = ::fork();
        if (child == 0) {
            {
                LocalStore store(db, QStringLiteral("u"), values);
                // Each size goes through the pipe as a raw int for the parent to read.
                int size = static_cast<int>(QFileInfo(db + "-wal").size());
                ::write(pipeFds[1], &size, sizeof size);
                for (int i = 0; i < kBatches; ++i) {
                    store.append({Write::create(QStringLiteral("scans/s%1").arg(i), {{"n", i}})});
                    size = static_cast<int>(QFileInfo(db + "-wal").size());
                    ::write(pipeFds[1], &size, sizeof size);
                }
                ::_exit(0);
            }
        }
        ::close(pipeFds[1]);
        // The parent reads the five sizes; each read must return a whole int.
        for (int &size : sizes)
            QCOMPARE(::read(pipeFds[0], &size, sizeof size), ssize_t(sizeof size));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QFile wal(db + "-wal");
        QVERIFY(wal.open(QIODevice::ReadOnly));
        const QByteArray walBytes = wal.readAll();
        QFile dbFile(db);
        QVERIFY(dbFile.open(QIODevice::ReadOnly));
        const QByteArray dbBytes = dbFile.readAll();
        // The log on disk ends where the last append left it.
        QCOMPARE(walBytes.size(), sizes[kBatches]);
        // Every cut inside each append (boundaries and a stride of bytes between them).
        for (int i = 1; i <= kBatches; ++i) {
            // Cuts at the previous boundary, one byte past it, one byte short of the end, the end,
            // and every 401 bytes between.
            QList<int> cuts{sizes[i - 1], sizes[i - 1] + 1, sizes[i] - 1, sizes[i]};
            for (int k = sizes[i - 1]; k < sizes[i]; k += 401)
                cuts.append(k);
            // Each cut gets a fresh folder with the whole database file and the log cut at that
            // byte, then a store opened on it.
            for (int cut : cuts) {
                QTemporaryDir copy;
                const QString path = copy.filePath(QStringLiteral("q.sqlite"));
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(dbBytes);
                out.close();
                QFile outWal(path + "-wal");
                QVERIFY(outWal.open(QIODevice::WriteOnly));
                outWal.write(walBytes.left(cut));
                outWal.close();
                LocalStore store(path, QStringLiteral("u"), values);
                const int kept = static_cast<int>(store.queuedBatches());
                // A cut at or past sizes[i] keeps i batches; any shorter cut keeps i - 1. E.g. i =
                // 2 and a cut at sizes[2] - 1 keeps one batch.
                const int whole = cut >= sizes[i] ? i : i - 1;
                QVERIFY2(kept == whole, qPrintable(QStringLiteral("cut at %1: %2 batches, expected %3")
                                                       .arg(cut).arg(kept).arg(whole)));
                // The batches kept must come back in append order with their documents visible;
                // each is acknowledged so first moves on.
                for (int n = 0; n < kept; ++n) {
                    const std::optional<LocalStore::Batch> first = store.first();
                    QVERIFY(first);
                    QCOMPARE(first->writes[0].data.value("n").toLongLong(), qint64(n));
                    QVERIFY(store.document(QStringLiteral("scans/s%1").arg(n)));
                    store.acknowledge(first->seq);
                }
            }
        }
    }
};

// Runs the test object with a QCoreApplication event loop and no GUI.
QTEST_GUILESS_MAIN(TestBackendOffline)
#include "tst_backend_offline.moc"
