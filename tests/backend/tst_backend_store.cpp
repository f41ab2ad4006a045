/*
 * Integration tests for the document store client, run against a server the fixture starts. Each
 * test function gets a fresh fixture and a signed-in app from init, and cleanup tears both down.
 * Every call is awaited synchronously through awaitTask, so the steps in a test run strictly in
 * order. The tests cover value round trips, set, merge, update and delete semantics, service error
 * statuses, generated ids, queries and counts, atomic batches, and snapshot pollers while the
 * server runs, stops and restarts.
 */
#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/field_delete.h"
#include "backend/firestore_client.h"
#include "backend/reference_value.h"
#include "backend/snapshot_poller.h"
#include "await_task.h"
#include "backend_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>

using namespace backend;
using test_support::awaitTask;

namespace {

// Wraps the FieldDelete marker as a field value; updateDocument removes that field, while a plain
// setDocument carrying it fails with INVALID_ARGUMENT.
QVariant del()
{
    return QVariant::fromValue(FieldDelete{});
}

// Runs the task to completion and returns the status of the BackendError it threw, or an empty
// string if it succeeded; other exception types propagate to the test.
QString failureStatus(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const BackendError &error) {
        return error.status();
    }
    return QString();
}

} // namespace

class TestBackendStore : public QObject
{
    Q_OBJECT

    BackendFixture *_fixture = nullptr;
    // Made by the fixture and released in cleanup before the fixture itself is deleted.
    std::unique_ptr<BackendApp> _app;

    FirestoreClient *store() const { return _app->firestore(); }

    // Each call returns an independent app signed in as the fixture's fixed user; the poller test
    // uses a second one as the other client.
    std::unique_ptr<BackendApp> signedInApp()
    {
        auto app = _fixture->newApp();
        awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                               BackendFixture::kPassword));
        return app;
    }

    // Seeds m00..m11 with n equal to the index, group set by parity, and userId u1, plus
    // members/other with userId u2. All of them go in one commit. The later expectations rest on
    // these numbers: six documents per group, and n values 0 to 11 for u1.
    void seedMembers()
    {
        QList<Write> writes;
        for (int i = 0; i < 12; ++i) {
            // The padded arg turns i = 1 into members/m01, the path the poller test watches.
            writes.append(Write::set(QStringLiteral("members/m%1").arg(i, 2, 10, QLatin1Char('0')),
                                     {{"n", i}, {"group", i % 2 == 0 ? "even" : "odd"},
                                      {"userId", "u1"}}));
        }
        writes.append(Write::set("members/other", {{"n", 100}, {"userId", "u2"}}));
        awaitTask(store()->commit(writes));
    }

private Q_SLOTS:
    // A new fixture per test keeps data from leaking between tests; if start fails, QVERIFY
    // returns before _app is set.
    void init()
    {
        _fixture = new BackendFixture;
        QVERIFY(_fixture->start());
        _app = signedInApp();
    }

    void cleanup()
    {
        _app.reset();
        delete _fixture;
        _fixture = nullptr;
    }

    // Includes boundary cases: int64 max, NaN, non-ASCII text with an emoji, bytes holding 0x00
    // and 0xff, and both nested and empty maps.
    void everyValueTypeSurvivesTheRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant::fromValue(nullptr);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("int64 max") << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("negative") << QVariant(qint64(-42));
        QTest::newRow("double") << QVariant(1.5);
        QTest::newRow("NaN") << QVariant(std::nan(""));
        QTest::newRow("text") << QVariant(QStringLiteral("Žaklina 日本 🎫"));
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("timestamp")
            << QVariant::fromValue(Timestamp{1700000000, 123456000});
        QTest::newRow("reference") << QVariant::fromValue(ReferenceValue{"users/u1"});
        QTest::newRow("list") << QVariant(QVariantList{qint64(1), QStringLiteral("x"), QVariantMap{{"k", true}}});
        QTest::newRow("map") << QVariant(QVariantMap{{"a", QVariantMap{{"b", qint64(2)}}}, {"e", QVariantMap{}}});
    }

    // Writes the row's value into field v, reads it back and compares. NaN never equals itself, so
    // that row checks isnan instead. The read must also carry an update time set by the server.
    void everyValueTypeSurvivesTheRoundTrip()
    {
        QFETCH(QVariant, value);
        awaitTask(store()->setDocument("values/v", {{"v", value}}));
        const DocumentSnapshot doc = awaitTask(store()->getDocument("values/v"));
        QVERIFY(doc.exists);
        const QVariant back = doc.data.value("v");
        if (value.userType() == QMetaType::Double && std::isnan(value.toDouble()))
            QVERIFY(std::isnan(back.toDouble()));
        else
            QCOMPARE(back, value);
        QVERIFY(doc.updateTime.seconds > 0);
    }

    void setMergeUpdateAndDeleteChangeWhatTheySay()
    {
        awaitTask(store()->setDocument("locations/l1",
                                            {{"name", "A"}, {"address", "Street 1"},
                                             {"meta", QVariantMap{{"x", 1}, {"y", 2}}}}));
        // The trailing true merges. Name is overwritten and address is kept, while meta merges
        // deeply so x survives and y becomes 3. Integers come back as qint64, which is why the
        // expected map uses that type.
        awaitTask(store()->setDocument("locations/l1",
                                            {{"name", "B"}, {"meta", QVariantMap{{"y", 3}}}}, true));
        DocumentSnapshot doc = awaitTask(store()->getDocument("locations/l1"));
        QCOMPARE(doc.data.value("name").toString(), QStringLiteral("B"));
        QCOMPARE(doc.data.value("address").toString(), QStringLiteral("Street 1"));
        QCOMPARE(doc.data.value("meta").toMap(), (QVariantMap{{"x", qint64(1)}, {"y", qint64(3)}}));

        // Dotted paths reach into meta: meta.x is deleted, meta.z is added, and the top-level
        // address is removed.
        awaitTask(store()->updateDocument("locations/l1",
                                               {{"address", del()}, {"meta.x", del()}, {"meta.z", "z"}}));
        doc = awaitTask(store()->getDocument("locations/l1"));
        QVERIFY(!doc.data.contains("address"));
        QCOMPARE(doc.data.value("meta").toMap(), (QVariantMap{{"y", qint64(3)}, {"z", "z"}}));

        // A backquoted segment is one field name, dots and escaped quotes included.
        awaitTask(store()->updateDocument(
            "locations/l1", {{"`room.no`", "12"}, {"meta.`a.b`", 1}, {"`x\\`y`", "q"}}));
        doc = awaitTask(store()->getDocument("locations/l1"));
        QCOMPARE(doc.data.value("room.no"), QVariant("12"));
        QVERIFY(!doc.data.contains("room"));
        QCOMPARE(doc.data.value("meta").toMap().value("a.b"), QVariant(qint64(1)));
        QCOMPARE(doc.data.value("x`y"), QVariant("q"));

        // A set without merge replaces the whole document, dropping every earlier field.
        awaitTask(store()->setDocument("locations/l1", {{"only", true}}));
        doc = awaitTask(store()->getDocument("locations/l1"));
        QCOMPARE(doc.data, (QVariantMap{{"only", true}}));

        awaitTask(store()->deleteDocument("locations/l1"));
        doc = awaitTask(store()->getDocument("locations/l1"));
        QVERIFY(!doc.exists);
        // A deleted document reads as not existing, but the snapshot still takes its id from the
        // path.
        QCOMPARE(doc.id(), QStringLiteral("l1"));
    }

    void faultyWritesFailWithTheServicesStatus()
    {
        // Updating a missing document fails with NOT_FOUND rather than creating it.
        QCOMPARE(failureStatus(store()->updateDocument("locations/none", {{"a", 1}})),
                 QStringLiteral("NOT_FOUND"));
        QCOMPARE(failureStatus(store()->setDocument("locations/l", {{"a", del()}})),
                 QStringLiteral("INVALID_ARGUMENT"));
    }

    void addGeneratesAnIdAndKeepsTheData()
    {
        const QString path = awaitTask(store()->addDocument("scan_events", {{"userId", "u1"}}));
        QVERIFY(path.startsWith("scan_events/"));
        // The generated id is 20 characters long and follows the collection prefix.
        QCOMPARE(path.size(), QStringLiteral("scan_events/").size() + 20);
        QCOMPARE(awaitTask(store()->getDocument(path)).data.value("userId").toString(),
                 QStringLiteral("u1"));
    }

    void queriesFilterOrderLimitAndPage()
    {
        // Trace: u1 documents with n >= 3 are n 3..11; members/other is excluded by userId. The
        // true flag orders them descending, so limit 4 gives 11, 10, 9, 8. Starting after the
        // document with n 8 then gives 7, 6, 5, 4.
        seedMembers();
        Query query = Query::collection("members");
        query.filters.append({"userId", Query::Op::Equal, "u1"});
        query.filters.append({"n", Query::Op::GreaterThanOrEqual, 3});
        query.orderBy.append({"n", true});
        query.limit = 4;
        QuerySnapshot page = awaitTask(store()->runQuery(query));
        QList<qint64> seen;
        for (const auto &doc : page.documents)
            seen.append(doc.data.value("n").toLongLong());
        QCOMPARE(seen, (QList<qint64>{11, 10, 9, 8}));
        query.startAfterDocument(page.documents.last());
        page = awaitTask(store()->runQuery(query));
        seen.clear();
        for (const auto &doc : page.documents)
            seen.append(doc.data.value("n").toLongLong());
        QCOMPARE(seen, (QList<qint64>{7, 6, 5, 4}));

        Query count = Query::collection("members");
        count.filters.append({"group", Query::Op::Equal, "even"});
        // The even group is n 0, 2, 4, 6, 8, 10, which makes six. Adding n < 5 leaves 0, 2 and 4,
        // which makes three.
        QCOMPARE(awaitTask(store()->count(count)), qint64(6));
        count.filters.append({"n", Query::Op::LessThan, 5});
        QCOMPARE(awaitTask(store()->count(count)), qint64(3));
        // A collection with no documents yields an empty result, not an error.
        QCOMPARE(awaitTask(store()->runQuery(Query::collection("nothing"))).documents.size(), 0);
    }

    void aBatchFailsAsAWhole()
    {
        // The update of the missing document fails, and the set of batch/a is rolled back with it.
        QList<Write> writes{Write::set("batch/a", {{"x", 1}}), Write::update("batch/missing", {{"x", 1}})};
        QCOMPARE(failureStatus(store()->commit(writes)), QStringLiteral("NOT_FOUND"));
        QVERIFY(!awaitTask(store()->getDocument("batch/a")).exists);
        writes.removeLast();
        // Removing a document that does not exist is not an error, so this batch commits.
        writes.append(Write::remove("batch/b"));
        awaitTask(store()->commit(writes));
        QVERIFY(awaitTask(store()->getDocument("batch/a")).exists);
    }

    // Both pollers are created on this test's app, while every change below is written through the
    // other app.
    void pollersFireOnChangesByAnotherClientOnly()
    {
        seedMembers();
        auto other = signedInApp();
        Query query = Query::collection("members");
        query.filters.append({"group", Query::Op::Equal, "odd"});
        SnapshotPoller queryPoller(store(), query, 50);
        SnapshotPoller docPoller(store(), QStringLiteral("members/m01"), 50);
        QSignalSpy queries(&queryPoller, &SnapshotPoller::queryChanged);
        QSignalSpy docs(&docPoller, &SnapshotPoller::documentChanged);
        QSignalSpy failures(&queryPoller, &SnapshotPoller::failed);
        queryPoller.start();
        docPoller.start();
        // The first emission of each poller is the initial snapshot; the odd group holds six
        // documents.
        QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(docs.size(), 1, 10000);
        QCOMPARE(queries[0][0].value<QuerySnapshot>().documents.size(), 6);
        // With no writes, neither poller emits again.
        QTest::qWait(400);
        QCOMPARE(queries.size(), 1);
        QCOMPARE(docs.size(), 1);
        // A write outside the query's result changes neither.
        awaitTask(other->firestore()->updateDocument("members/m02", {{"n", 200}}));
        QTest::qWait(300);
        QCOMPARE(queries.size(), 1);
        QCOMPARE(docs.size(), 1);
        // m01 is odd and is the watched document, so both pollers emit, and the document snapshot
        // carries the new n.
        awaitTask(other->firestore()->updateDocument("members/m01", {{"n", 101}}));
        QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(docs.size(), 2, 10000);
        QCOMPARE(docs[1][0].value<DocumentSnapshot>().data.value("n").toLongLong(), qint64(101));
        QCOMPARE(failures.size(), 0);
    }

    void aStoppedServerIsStoodInForByTheCacheAndPollersResume()
    {
        SnapshotPoller poller(store(), QStringLiteral("notes/n"), 50);
        QSignalSpy changes(&poller, &SnapshotPoller::documentChanged);
        QSignalSpy failures(&poller, &SnapshotPoller::failed);
        poller.start();
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
        // Reads the latest emission on each call, so the QTRY loops see snapshots that arrive
        // later.
        auto last = [&] { return changes.last()[0].value<DocumentSnapshot>(); };
        QVERIFY(!last().fromCache);
        // Once the server stops, the poller falls back to the cache, which already knows the
        // document is missing.
        _fixture->server.stop();
        // The missing document is known to be missing: the cache says so.
        QTRY_VERIFY_WITH_TIMEOUT(last().fromCache, 10000);
        QVERIFY(!last().exists);
        // A write resolves once queued and shows at once.
        awaitTask(store()->setDocument("notes/n", {{"a", 1}}));
        QVERIFY(last().hasPendingWrites);
        QCOMPARE(last().data.value("a").toLongLong(), qint64(1));
        // A document never read has no stand-in: its poller fails once, clearly.
        SnapshotPoller unseen(store(), QStringLiteral("notes/unseen"), 50);
        QSignalSpy unseenFailures(&unseen, &SnapshotPoller::failed);
        unseen.start();
        QTRY_COMPARE_WITH_TIMEOUT(unseenFailures.size(), 1, 10000);
        QCOMPARE(unseenFailures[0][0].value<BackendError>().status(), QStringLiteral("UNAVAILABLE"));
        // The unseen poller's failure is reported once and not repeated on later polls.
        QTest::qWait(200);
        QCOMPARE(unseenFailures.size(), 1);
        // Restarts on the same port so the existing app reaches it again. The queued write is then
        // sent, and snapshots return to server data without pending writes.
        QVERIFY(_fixture->server.start({"--port", QString::number(_fixture->server.port())}));
        QTRY_VERIFY_WITH_TIMEOUT(!last().fromCache && !last().hasPendingWrites, 15000);
        QCOMPARE(last().data.value("a").toLongLong(), qint64(1));
        awaitTask(store()->setDocument("notes/n", {{"a", 2}}));
        QTRY_COMPARE_WITH_TIMEOUT(last().data.value("a").toLongLong(), qint64(2), 10000);
        QCOMPARE(failures.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackendStore)
#include "tst_backend_store.moc"
