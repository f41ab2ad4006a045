/*
 * Tests sign-in, the auth-state and id-token subscriptions, token refresh, the stored session and
 * a dead server against a devserver that each test starts on its own through BackendFixture. Each
 * test builds a client app with newApp and drives its asynchronous calls to completion with
 * awaitTask, so a refused call surfaces as a thrown BackendError whose code and text are then
 * compared. The stored session is checked through the fixture's session file: it must exist with
 * owner-only permissions after a sign-in and be gone after a sign-out, a refused refresh or a
 * failed sign-in.
 */
#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/firestore_client.h"
#include "await_task.h"
#include "backend_fixture.h"

#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace backend;
using test_support::awaitTask;

class TestBackendAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty code marks a row whose sign-in must succeed; any other value is the error code
    // expected. The wrong password and the unknown user give the same code, so the answer does not
    // tell which of the two was wrong.
    void signInReportsTheUserOrTheServicesReason_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("right password") << BackendFixture::kEmail << BackendFixture::kPassword
                                        << QString();
        QTest::newRow("wrong password") << BackendFixture::kEmail << "wrong" << "invalid-credential";
        QTest::newRow("unknown user") << "nobody@example.com" << "x" << "invalid-credential";
        QTest::newRow("bad e-mail") << "not-an-address" << "x" << "invalid-email";
    }

    void signInReportsTheUserOrTheServicesReason()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        BackendFixture fixture;
        QVERIFY(fixture.start());
        auto app = fixture.newApp();
        // A success row runs the try block to its end; a failing row must throw, and one that
        // signs in anyway fails at QVERIFY2 because its code is not empty.
        try {
            AuthUser user = awaitTask(app->auth()->signInWithEmailAndPassword(email, password));
            QVERIFY2(code.isEmpty(), "signed in where it should fail");
            QCOMPARE(user.email, email);
            QVERIFY(!user.uid.isEmpty());
            QCOMPARE(app->auth()->currentUser()->uid, user.uid);
        } catch (const BackendError &error) {
            QCOMPARE(error.code(), code);
            // The text carries the code in a fixed prefix, e.g. "[auth/invalid-email] " for the
            // bad e-mail row.
            QVERIFY(error.text().startsWith(QStringLiteral("[auth/") + code + "] "));
            QVERIFY(!app->auth()->currentUser());
            // A refused sign-in must leave no user and no session file behind.
            QVERIFY(!QFile::exists(fixture.sessionFile()));
        }
    }

    void stateListenersHearTheCurrentStateOnceThenEveryChange()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        auto app = fixture.newApp();
        QObject context;
        QList<std::optional<AuthUser>> states;
        app->auth()->subscribeAuthState(&context, [&](const std::optional<AuthUser> &user) {
            states.append(user);
        });
        // The listener is called once with the present state before anything changes: here signed
        // out, so the first entry is empty. QTRY waits up to 10 s because the delivery comes
        // through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
        QVERIFY(!states[0]);
        awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                               BackendFixture::kPassword));
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 10000);
        QCOMPARE(states[1]->email, QString::fromLatin1(BackendFixture::kEmail));
        app->auth()->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 3, 10000);
        QVERIFY(!states[2]);
        // After a 100 ms pause the count must still be three, so each change is reported once and
        // nothing more arrives.
        QTest::qWait(100);
        QCOMPARE(states.size(), 3);
    }

    void aLiveTokenServesEveryCallWithoutARefresh()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        auto app = fixture.newApp();
        awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                          BackendFixture::kPassword));
        QObject context;
        int tokenEvents = 0;
        // The argument is ignored; only the number of deliveries counts, and the first one reports
        // the token the sign-in already gave.
        app->auth()->subscribeIdToken(&context, [&](const auto &) { ++tokenEvents; });
        QTRY_COMPARE_WITH_TIMEOUT(tokenEvents, 1, 10000);
        const QString first = awaitTask(app->auth()->idToken());
        QVERIFY(!first.isEmpty());
        for (int i = 0; i < 3; ++i)
            awaitTask(app->firestore()->setDocument("notes/kept", {{"n", i}}));
        // Three writes through the store later, idToken must still give the very same token.
        QCOMPARE(awaitTask(app->auth()->idToken()), first);
        // Only the first report: no call renewed the token meanwhile.
        QCOMPARE(tokenEvents, 1);
    }

    void aShortTokenLifetimeIsRefreshedMidSession()
    {
        // The server is told to issue short-lived tokens; the 2.5 s wait below outlasts the
        // lifetime given here.
        BackendFixture fixture({"--token-lifetime", "2"});
        QVERIFY(fixture.start());
        auto app = fixture.newApp();
        awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                               BackendFixture::kPassword));
        const QString first = awaitTask(app->auth()->idToken());
        QObject context;
        int tokenEvents = 0;
        app->auth()->subscribeIdToken(&context, [&](const auto &) { ++tokenEvents; });
        QTRY_COMPARE_WITH_TIMEOUT(tokenEvents, 1, 10000);
        QTest::qWait(2500);
        // The token has expired on the server; the store call must still go through.
        awaitTask(app->firestore()->setDocument("notes/n1", {{"a", 1}}));
        // The write had to renew the token, so the token differs from the first and the listener
        // heard at least one more report.
        QVERIFY(awaitTask(app->auth()->idToken()) != first);
        QVERIFY(tokenEvents >= 2);
    }

    void aNewRunFindsTheSessionAndSignOutClearsIt()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        QString uid;
        {
            auto app = fixture.newApp();
            uid = awaitTask(app->auth()->signInWithEmailAndPassword(
                                     BackendFixture::kEmail, BackendFixture::kPassword))
                      .uid;
        }
        QFile file(fixture.sessionFile());
        // Masks off the owner read and write bits; any bit left over (group, others, execute)
        // makes the comparison fail.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        auto second = fixture.newApp();
        QVERIFY(second->auth()->currentUser());
        QCOMPARE(second->auth()->currentUser()->uid, uid);
        // The restored session works without the password.
        awaitTask(second->firestore()->setDocument("notes/restored", {{"ok", true}}));
        second->auth()->signOut();
        QVERIFY(!QFile::exists(fixture.sessionFile()));
        auto third = fixture.newApp();
        QVERIFY(!third->auth()->currentUser());
        // A signed-out app answers idToken with an empty string rather than throwing.
        QCOMPARE(awaitTask(third->auth()->idToken()), QString());
    }

    void aRejectedSessionSignsOut()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        QFile file(fixture.sessionFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A session file that no sign-in produced: it names a user, but its refresh token is one
        // the server never issued.
        file.write(R"({"uid":"u1","email":"x@example.com","refreshToken":"forged"})");
        file.close();
        auto app = fixture.newApp();
        // The session is taken as the current user when the app opens, before the server has seen
        // the token.
        QVERIFY(app->auth()->currentUser());
        try {
            awaitTask(app->auth()->idToken());
            QFAIL("a forged refresh token was accepted");
        } catch (const BackendError &error) {
            // The server's refusal reaches the caller as user-token-expired; afterwards the app is
            // signed out and the file is gone.
            QCOMPARE(error.code(), QStringLiteral("user-token-expired"));
        }
        QVERIFY(!app->auth()->currentUser());
        QVERIFY(!QFile::exists(fixture.sessionFile()));
    }

    void aServerThatIsDownGivesANetworkFailure()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        auto app = fixture.newApp();
        // The server stops after the app is built, so only the sign-in call finds it down.
        fixture.server.stop();
        try {
            awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail,
                                                                   BackendFixture::kPassword));
            QFAIL("signed in without a server");
        } catch (const BackendError &error) {
            // A server that does not answer gives the status UNAVAILABLE and the code
            // network-request-failed, not an auth code.
            QCOMPARE(error.status(), QStringLiteral("UNAVAILABLE"));
            QCOMPARE(error.code(), QStringLiteral("network-request-failed"));
        }
    }
};

// Runs the test object with a QCoreApplication event loop and no GUI.
QTEST_GUILESS_MAIN(TestBackendAuth)
#include "tst_backend_auth.moc"
