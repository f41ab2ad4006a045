/*
 * Integration tests of the application's auth and document store API, reaching a local backend
 * server through the engine channels and bridges that ChannelSetup registers. initTestCase starts
 * the server fixture, points the emulator variables at it, opens the channels, and creates one
 * Firestore and one Auth on the application messenger. A second client, _other, uses the kit
 * directly and makes the changes that listeners must notice. The slots run in declaration order
 * and share server state: the sign-in test expects no user and leaves one signed in, and the
 * restart test reads the note written while the server was stopped.
 */
#include "await_task.h"
#include "backend/auth_client.h"
#include "backend/backend_app.h"
#include "backend/firestore_client.h"
#include "backend_fixture.h"
#include "channel_setup.h"
#include "platform/auth/auth.h"
#include "platform/auth/backend_core.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/field_delete.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/listener_registration.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace platform;
using test_support::awaitTask;

namespace {

// Returns the BackendException code, or an empty string if the task succeeds, so an unexpected
// success fails the caller's comparison. Any other exception type propagates.
template<typename T>
QString failureCode(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const BackendException &error) {
        return error.code();
    }
    return QString();
}

} // namespace

class TestPlatformBackend : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    BackendFixture _fixture;
    ChannelSetup _channels;
    Firestore *_store = nullptr;
    Auth *_auth = nullptr;
    // "Another client": the kit used directly, signed in on its own.
    std::unique_ptr<backend::BackendApp> _other;

    // This is called again after a reset, so the previous Auth is deleted before a new one is
    // made. Only the API key and project ID are copied from the fixture's options.
    void startClient()
    {
        delete _auth;
        _auth = new Auth(_channels.appMessenger(), this);
        backend::BackendOptions o = _fixture.options();
        BackendOptions options;
        options.apiKey = o.apiKey;
        options.projectId = o.projectId;
        awaitTask(BackendCore::initializeApp(options, _channels.appMessenger(), _auth));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No secret store here: the session goes to the private file under this folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_DATA_HOME", _home.path().toUtf8());
        QVERIFY(_fixture.start());
        const QByteArray host = _fixture.options().firestoreEmulatorHost.toUtf8();
        qputenv("FIRESTORE_EMULATOR_HOST", host);
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);
        QVERIFY(_channels.start());
        _store = new Firestore(_channels.appMessenger(), this);
        // The short 50 ms interval lets the listener tests see changes well within their waits.
        _store->setDefaultPollInterval(50);
        startClient();
        // The other client keeps its local persistence apart, as another desk would.
        const QByteArray own = qgetenv("KIVORA_BACKEND_DATA_DIR");
        qputenv("KIVORA_BACKEND_DATA_DIR", _home.filePath("other-desk").toUtf8());
        _other = _fixture.newApp();
        awaitTask(_other->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                             BackendFixture::kPassword));
        qputenv("KIVORA_BACKEND_DATA_DIR", own);
    }

    void signInSurfacesTheServicesErrorAndReportsTheState()
    {
        QVERIFY(!_auth->currentUser());
        QList<std::optional<AuthUser>> states;
        QObject context;
        _auth->subscribeAuthState(&context, [&](const auto &user) { states.append(user); });
        // The first report arrives without any sign-in, so it carries the signed-out state.
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
        try {
            awaitTask(_auth->signInWithEmailAndPassword(BackendFixture::kEmail, "wrong"));
            QFAIL("signed in with a wrong password");
        } catch (const BackendException &error) {
            QCOMPARE(error.code(), QStringLiteral("invalid-credential"));
            QVERIFY(error.toString().startsWith("[auth/invalid-credential] "));
        }
        // Without a session the document store rejects reads with "unauthenticated".
        QCOMPARE(failureCode(_store->doc("members/x").get()), QStringLiteral("unauthenticated"));
        const AuthUser user = awaitTask(_auth->signInWithEmailAndPassword(
            BackendFixture::kEmail, BackendFixture::kPassword));
        QCOMPARE(user.email, QString::fromLatin1(BackendFixture::kEmail));
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 10000);
        QCOMPARE(states[1]->uid, user.uid);
        QVERIFY(!awaitTask(_auth->idToken()).isEmpty());
    }

    void everyValueTypeCrossesTheChannels()
    {
        // One field of each value kind. "big" is the qint64 maximum, to check for precision loss.
        // "bytes" includes a zero byte. "gone" exists only to be deleted.
        const QVariantMap data{
            {"null", QVariant::fromValue(nullptr)},
            {"bool", true},
            {"int", qint64(-7)},
            {"big", std::numeric_limits<qint64>::max()},
            {"double", 2.5},
            {"text", QStringLiteral("Žaklina 🎫")},
            {"bytes", QByteArray("\x00\xff", 2)},
            {"time", QVariant::fromValue(Timestamp{1700000000, 5000})},
            {"ref", QVariant::fromValue(_store->doc("users/u1"))},
            {"list", QVariantList{qint64(1), QStringLiteral("x")}},
            {"map", QVariantMap{{"a", QVariantMap{{"b", false}}}}},
            {"gone", qint64(1)},
        };
        DocumentReference doc = _store->collection("values").doc("v");
        awaitTask(doc.set(data));
        // The dotted path adds c inside map.a and keeps the existing b next to it.
        awaitTask(doc.update({{"gone", deleteField()}, {"map.a.c", qint64(3)}}));
        DocumentSnapshot snapshot = awaitTask(doc.get());
        QVERIFY(snapshot.exists());
        QCOMPARE(snapshot.id(), QStringLiteral("v"));
        QVariantMap expected = data;
        expected.remove("gone");
        expected["map"] = QVariantMap{{"a", QVariantMap{{"b", false}, {"c", qint64(3)}}}};
        // Comparing the key lists catches extra or missing fields. The loop then compares each
        // value and names the key on failure.
        QCOMPARE(snapshot.data().keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(snapshot.data().value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(snapshot.get("ref").value<DocumentReference>().path(), QStringLiteral("users/u1"));
        QVERIFY(snapshot.updateTime().seconds > 0);

        // A merging set replaces "text", deletes "int" and leaves every other field, such as
        // "bool", in place.
        awaitTask(doc.set({{"text", "merged"}, {"int", deleteField()}}, true));
        snapshot = awaitTask(doc.get());
        QCOMPARE(snapshot.get("text").toString(), QStringLiteral("merged"));
        QVERIFY(!snapshot.data().contains("int"));
        QVERIFY(snapshot.data().contains("bool"));

        const DocumentReference added = awaitTask(_store->collection("values").add({{"n", 1}}));
        QCOMPARE(added.id().size(), 20);
        awaitTask(added.remove());
        QVERIFY(!awaitTask(added.get()).exists());
        // update, unlike set, needs an existing document.
        QCOMPARE(failureCode(_store->doc("values/none").update({{"a", 1}})), QStringLiteral("not-found"));
    }

    void queriesPageWithCursorsAndCount()
    {
        WriteBatch batch = _store->batch();
        // p0 to p8 get created 100 to 108. "foreign" belongs to u2, so the userId filters must
        // exclude it.
        for (int i = 0; i < 9; ++i)
            batch.set(_store->doc(QStringLiteral("passes/p%1").arg(i)),
                      {{"userId", "u1"}, {"created", qint64(100 + i)}});
        batch.set(_store->doc("passes/foreign"), {{"userId", "u2"}, {"created", qint64(1)}});
        awaitTask(batch.commit());
        Query page = _store->collection("passes").whereEqualTo("userId", "u1").orderBy("created", true).limit(4);
        QuerySnapshot first = awaitTask(page.get());
        QCOMPARE(first.size(), 4);
        // Ordering with true yields p8 first, which is descending: the first page is p8, p7, p6,
        // p5, and starting after p5 gives p4 to p1.
        QCOMPARE(first.docs[0].id(), QStringLiteral("p8"));
        QuerySnapshot second = awaitTask(page.startAfterDocument(first.docs.last()).get());
        QCOMPARE(second.size(), 4);
        QCOMPARE(second.docs[0].id(), QStringLiteral("p4"));
        QCOMPARE(awaitTask(_store->collection("passes").whereEqualTo("userId", "u1").count()), qint64(9));
        // This query has no userId filter. created >= 105 matches p5 to p8, which is 4; foreign,
        // at 1, falls below.
        QCOMPARE(awaitTask(_store->collection("passes")
                               .where("created", Query::Op::GreaterThanOrEqual, 105)
                               .count()),
                 qint64(4));
        // An "in" filter takes its list across the channels, with other filters beside it.
        const QuerySnapshot chosen =
            awaitTask(_store->collection("passes")
                          .where("created", Query::Op::In, QVariantList{qint64(101), qint64(104), qint64(1)})
                          .whereEqualTo("userId", "u1")
                          .get());
        // The "in" list matches p1, p4 and foreign. The userId filter then removes foreign, which
        // leaves 2.
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.docs[0].id(), QStringLiteral("p1"));
        QCOMPARE(chosen.docs[1].id(), QStringLiteral("p4"));
    }

    void aBatchFailsAsAWhole()
    {
        WriteBatch batch = _store->batch();
        batch.set(_store->doc("batch/a"), {{"x", 1}});
        // The update targets a document that does not exist, which fails the whole commit, so the
        // set of batch/a is not applied either.
        batch.update(_store->doc("batch/missing"), {{"x", 1}});
        QCOMPARE(failureCode(batch.commit()), QStringLiteral("not-found"));
        QVERIFY(!awaitTask(_store->doc("batch/a").get()).exists());
    }

    void liveQueriesFireOnAnotherClientsChangeOnly()
    {
        awaitTask(_store->doc("live/a").set({{"group", "g"}, {"n", 1}}));
        auto *context = new QObject(this);
        QList<QuerySnapshot> results;
        QList<BackendException> errors;
        ListenerRegistration *registration = _store->collection("live").whereEqualTo("group", "g").snapshots(
            context, [&](const QuerySnapshot &s) { results.append(s); },
            [&](const BackendException &e) { errors.append(e); });
        // The first delivery is the initial result, which contains only live/a.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
        QCOMPARE(results[0].size(), 1);
        awaitTask(_other->firestore()->setDocument("live/other", {{"group", "h"}}));
        // A document in group "h" lies outside the query; after 400 ms there is still no new
        // delivery.
        QTest::qWait(400);
        QCOMPARE(results.size(), 1);
        awaitTask(_other->firestore()->setDocument("live/b", {{"group", "g"}}));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 10000);
        QCOMPARE(results[1].size(), 2);
        // After remove, a matching change from the other client produces no delivery.
        registration->remove();
        awaitTask(_other->firestore()->setDocument("live/c", {{"group", "g"}}));
        QTest::qWait(400);
        QCOMPARE(results.size(), 2);
        QVERIFY(errors.isEmpty());
        delete context;
    }

    void aStoppedServerIsStoodInForByTheCacheAndListenersResume()
    {
        QObject context;
        QList<DocumentSnapshot> changes;
        QList<BackendException> errors;
        _store->doc("notes/n").snapshots(
            &context, [&](const DocumentSnapshot &s) { changes.append(s); },
            [&](const BackendException &e) { errors.append(e); });
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
        // The first snapshot comes from the server.
        QVERIFY(!changes.last().metadata().isFromCache);
        _fixture.server.stop();
        // With the server stopped, the listener eventually reports a snapshot from the cache.
        QTRY_VERIFY_WITH_TIMEOUT(changes.last().metadata().isFromCache, 10000);
        // The write resolves once queued; the listener shows it with its pending flag.
        awaitTask(_store->doc("notes/n").set({{"a", 1}}));
        QTRY_VERIFY_WITH_TIMEOUT(changes.last().metadata().hasPendingWrites, 10000);
        QCOMPARE(changes.last().get("a").toLongLong(), qint64(1));
        // The server restarts on the same port, so the host in the emulator variables stays valid.
        QVERIFY(_fixture.server.start({"--port", QString::number(_fixture.server.port())}));
        // Both flags clear only after the client reconnects and the queued write is acknowledged;
        // this wait allows 15000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!changes.last().metadata().isFromCache
                                     && !changes.last().metadata().hasPendingWrites,
                                 15000);
        QCOMPARE(changes.last().get("a").toLongLong(), qint64(1));
        awaitTask(_store->doc("notes/n").set({{"a", 2}}));
        QTRY_COMPARE_WITH_TIMEOUT(changes.last().get("a").toLongLong(), qint64(2), 10000);
        QVERIFY(errors.isEmpty());
    }

    void aRestartedClientFindsTheSessionAndSignOutClearsIt()
    {
        QVERIFY(_auth->currentUser());
        const QString uid = _auth->currentUser()->uid;
        // resetDefault drops the kit's default app, so startClient initializes a new one, which
        // must find the stored session under XDG_DATA_HOME.
        backend::BackendApp::resetDefault();
        startClient();
        QVERIFY(_auth->currentUser());
        QCOMPARE(_auth->currentUser()->uid, uid);
        // notes/n was written by the previous test while the server was stopped.
        QVERIFY(awaitTask(_store->doc("notes/n").get()).exists());
        awaitTask(_auth->signOut());
        QVERIFY(!_auth->currentUser());
        backend::BackendApp::resetDefault();
        startClient();
        // After signOut, the next restart finds no stored session.
        QVERIFY(!_auth->currentUser());
    }

    void cleanupTestCase()
    {
        _other.reset();
        backend::BackendApp::resetDefault();
    }
};

QTEST_MAIN(TestPlatformBackend)
#include "tst_platform_backend.moc"
