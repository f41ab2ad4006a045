// The live list of the account's employees against the seeded local backend: the same rows in
// the same order as reading each member's passes and open session one by one, across more
// employees than one "in" filter takes; new lists when another client opens a session or adds an
// employee pass; the one empty list without an account; a failing members query delivered as a
// failure; the subscription ending with its owner.

#include "account_backend.h"
#include "platform/firestore/write_batch.h"
#include "providers/user_data_provider.h"
#include "services/employee_members_subscription.h"
#include "services/employee_service.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using test_support::awaitTask;

Q_DECLARE_METATYPE(QList<EmployeeRow>)

namespace {

QString describe(const QList<EmployeeRow> &rows)
{
    QStringList out;
    for (const EmployeeRow &r : rows)
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                       .arg(r.id, r.name, r.email, r.phone, r.created.toString(), r.passId,
                            r.hasActiveSession ? "open" : "closed",
                            r.currentLocationId.value_or("-"), r.currentLocationName.value_or("-"),
                            r.membershipType));
    return out.join('\n');
}

} // namespace

class TestEmployeeMembersStream : public QObject
{
    Q_OBJECT

    AccountBackend _backend;
    // The synthetic account is a login of its own, signed in on the desk while its rows are
    // read, and changed elsewhere through its second client; another login holds the other
    // account's employee. Each writes only its own data, as the store's rules ask.
    QString _account;
    std::unique_ptr<backend::BackendApp> _accountElsewhere;
    std::unique_ptr<backend::BackendApp> _another;
    QString _anotherUid;
    static constexpr const char *kAccountEmail = "stream@example.com";
    static constexpr const char *kPassword = "a stream account's password";

    platform::CollectionReference collection(const QString &name) const
    {
        return _backend.store()->collection(name);
    }

    // The rows as one read per member of its employee passes and one of its open session give
    // them: the plain form the subscription must agree with.
    QList<EmployeeRow> rowsReadOneByOne(const QString &account)
    {
        QList<EmployeeRow> rows;
        const auto members = awaitTask(collection("members").whereEqualTo("userId", account).get());
        for (const platform::DocumentSnapshot &member : members.docs) {
            const auto passes = awaitTask(collection("passes")
                                              .whereEqualTo("userId", account)
                                              .whereEqualTo("memberId", member.id())
                                              .whereEqualTo("customFields.isEmployeePass", "true")
                                              .get());
            if (passes.empty())
                continue;
            const auto open = awaitTask(collection("employee_sessions")
                                            .whereEqualTo("memberId", member.id())
                                            .whereEqualTo("isActive", true)
                                            .limit(1)
                                            .get());
            EmployeeRow row;
            row.id = member.id();
            row.name = member.data().value("name", "Unknown").toString();
            row.email = member.data().value("email").toString();
            row.phone = member.data().value("phone").toString();
            row.created = member.data().value("created");
            row.passId = passes.docs.first().id();
            row.membershipType = passes.docs.first().get("customFields.membershipType").toString();
            if (row.membershipType.isEmpty())
                row.membershipType = "Employee";
            row.hasActiveSession = !open.empty();
            if (!open.empty()) {
                row.currentLocationId = open.docs.first().get("locationId").toString();
                row.currentLocationName = open.docs.first().get("locationName").toString();
            }
            rows.append(row);
        }
        return rows;
    }

    // The synthetic account: 40 members, 34 of them employees (two "in" groups), with doubled
    // passes, passes that are no employee passes, members without a pass, open and closed
    // sessions, and another account's employee.
    void writeAccount()
    {
        platform::WriteBatch batch = _backend.store()->batch();
        for (int i = 0; i < 40; ++i) {
            const QString member = QStringLiteral("sm_%1").arg(i, 2, 10, QLatin1Char('0'));
            QVariantMap data{{"userId", _account},
                             {"email", member + "@example.com"},
                             {"created", qint64(1000 + i)}};
            if (i % 7 != 3)
                data["name"] = "Member " + QString::number(i);
            if (i % 5 == 0)
                data["phone"] = "+3851" + QString::number(i);
            batch.set(_backend.store()->doc("members/" + member), data);
            const bool employee = i < 34;
            auto pass = [&](const QString &suffix, const QString &isEmployee, bool typed) {
                QVariantMap custom{{"isEmployeePass", isEmployee}};
                if (typed)
                    custom["membershipType"] = "Staff " + suffix;
                batch.set(_backend.store()->doc("passes/p_" + member + suffix),
                          {{"userId", _account}, {"memberId", member}, {"customFields", custom}});
            };
            if (employee) {
                pass("_b", "true", i % 4 != 1);
                if (i % 6 == 0)
                    pass("_a", "true", true); // the first by path
                if (i % 9 == 0)
                    pass("_0", "false", true);
            } else if (i % 2 == 0) {
                pass("_a", "false", true);
            }
            auto session = [&](const QString &suffix, bool open, const QString &location) {
                batch.set(_backend.store()->doc("employee_sessions/s_" + member + suffix),
                          {{"memberId", member},
                           {"loginTime", qint64(5000 + i)},
                           {"isActive", open},
                           {"locationId", location},
                           {"locationName", "Place " + location}});
            };
            if (i % 3 == 0)
                session("_1", true, "L" + QString::number(i));
            if (i % 8 == 0)
                session("_0", true, "first");
            if (i % 4 == 2)
                session("_2", false, "closed");
        }
        batch.set(_backend.store()->doc("passes/p_orphan"),
                  {{"userId", _account},
                   {"memberId", "no_such_member"},
                   {"customFields", QVariantMap{{"isEmployeePass", "true"}}}});
        awaitTask(batch.commit());
        awaitTask(
            _another->firestore()->setDocument("members/other_member", {{"userId", _anotherUid}}));
        awaitTask(_another->firestore()->setDocument(
            "passes/p_other", {{"userId", _anotherUid},
                               {"memberId", "other_member"},
                               {"customFields", QVariantMap{{"isEmployeePass", "true"}}}}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<QList<EmployeeRow>>();
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
        _account = _backend.signUp(kAccountEmail, kPassword);
        QVERIFY(!_account.isEmpty());
        _accountElsewhere = _backend.clientSignedInAs(kAccountEmail, kPassword);
        _anotherUid = _backend.signUp("another@example.com", kPassword);
        QVERIFY(!_anotherUid.isEmpty());
        _another = _backend.clientSignedInAs("another@example.com", kPassword);
    }
    void cleanupTestCase()
    {
        _accountElsewhere.reset();
        _another.reset();
    }

    void init() { _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword()); }
    void cleanup() { _backend.signOut(); }

    void theRowsOfReadingMemberByMember()
    {
        _backend.signOut();
        _backend.signIn(kAccountEmail, kPassword);
        writeAccount();
        const QList<EmployeeRow> expected = rowsReadOneByOne(_account);
        QCOMPARE(expected.size(), 34);

        QObject screen;
        auto *stream = new EmployeeMembersSubscription(
            StoreAccess(_backend.store(), _backend.auth()), _account, &screen);
        QSignalSpy rows(stream, &EmployeeMembersSubscription::rowsChanged);
        QSignalSpy failures(stream, &EmployeeMembersSubscription::failed);
        QVERIFY(rows.wait(20000));
        QCOMPARE(describe(stream->rows()), describe(expected));
        QCOMPARE(stream->rows(), expected);

        // Another client opens a session of an employee of the second group, then gives a member
        // an employee pass: each change brings the list up to date.
        backend::FirestoreClient *other = _accountElsewhere->firestore();
        awaitTask(other->setDocument("employee_sessions/s_late", {{"memberId", "sm_31"},
                                                                  {"isActive", true},
                                                                  {"locationId", "L-late"},
                                                                  {"locationName", "Late"}}));
        QTRY_VERIFY_WITH_TIMEOUT(stream->rows().size() == 34 && stream->rows()[31].hasActiveSession,
                                 20000);
        QCOMPARE(stream->rows()[31].currentLocationName, QString("Late"));
        awaitTask(other->setDocument("passes/p_sm_36_new",
                                     {{"userId", _account},
                                      {"memberId", "sm_36"},
                                      {"customFields", QVariantMap{{"isEmployeePass", "true"}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(stream->rows().size(), 35, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(describe(stream->rows()), describe(rowsReadOneByOne(_account)),
                                  20000);
        QVERIFY(failures.isEmpty());

        // Gone with its owner: the queries end.
        QPointer<EmployeeMembersSubscription> guard(stream);
        const int delivered = rows.size();
        delete guard.data();
        QVERIFY(!guard);
        awaitTask(other->setDocument("employee_sessions/s_after",
                                     {{"memberId", "sm_32"}, {"isActive", true}}));
        QTest::qWait(300);
        QCOMPARE(rows.size(), delivered);
    }

    // Through the service for a signed-in owner: the demo's one employee, checked in elsewhere.
    void theAccountsEmployeeChecksIn()
    {
        UserDataProvider userData(_backend.auth(), _backend.store());
        awaitTask(userData.loadUserData());
        QVERIFY(userData.effectiveUserId());
        QObject screen;
        LogCapture log;
        EmployeeMembersSubscription *stream =
            EmployeeService(StoreAccess(_backend.store(), _backend.auth()))
                .getEmployeeMembersStream(&userData, &screen);
        QCOMPARE(stream->parent(), &screen);
        QTRY_COMPARE_WITH_TIMEOUT(stream->rows().size(), 1, 20000);
        QVERIFY(log.contains(
            "EmployeeService: Starting getEmployeeMembersStream with effectiveUserId: " +
            _backend.ownerUid()));
        QVERIFY(log.contains("EmployeeService: Found 8 members"));
        const EmployeeRow row = stream->rows().first();
        QCOMPARE(row.name, QString("Nikola Peric"));
        QCOMPARE(row.membershipType, QString("Employee"));
        QVERIFY(!row.hasActiveSession);
        QCOMPARE(row.currentLocationName, std::nullopt);

        awaitTask(
            _backend.other()->addDocument("employee_sessions", {{"memberId", row.id},
                                                                {"isActive", true},
                                                                {"locationId", "front"},
                                                                {"locationName", "Front desk"}}));
        QTRY_VERIFY_WITH_TIMEOUT(stream->rows().first().hasActiveSession, 20000);
        QCOMPARE(stream->rows().first().currentLocationId, QString("front"));
        QCOMPARE(stream->rows().first().currentLocationName, QString("Front desk"));
    }

    void noAccountGivesOneEmptyList()
    {
        _backend.signOut();
        UserDataProvider userData(_backend.auth(), _backend.store());
        QObject screen;
        LogCapture log;
        EmployeeMembersSubscription *stream =
            EmployeeService(StoreAccess(_backend.store(), _backend.auth()))
                .getEmployeeMembersStream(&userData, &screen);
        QSignalSpy rows(stream, &EmployeeMembersSubscription::rowsChanged);
        QVERIFY(rows.isEmpty()); // on a later turn, once the screen listens
        QVERIFY(rows.wait(5000));
        QTest::qWait(300);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0][0].value<QList<EmployeeRow>>().isEmpty());
        QVERIFY(
            log.contains("EmployeeService: No effectiveUserId available, returning empty stream"));
        QVERIFY(log.contains(
            "EmployeeService: Starting getEmployeeMembersStream with effectiveUserId: null"));
    }

    // A members query that fails reaches the screen; the list stays and comes again once the
    // store answers.
    void aFailingMembersQueryIsDelivered()
    {
        QObject screen;
        auto *stream = new EmployeeMembersSubscription(
            StoreAccess(_backend.store(), _backend.auth()), _backend.ownerUid(), &screen);
        QSignalSpy rows(stream, &EmployeeMembersSubscription::rowsChanged);
        QSignalSpy failures(stream, &EmployeeMembersSubscription::failed);
        QVERIFY(rows.wait(20000));
        LogCapture log;
        QVERIFY(_backend.failQueries("members", 1));
        QVERIFY(failures.wait(20000));
        const QString failure = failures[0][0].toString();
        QVERIFY2(failure.startsWith("Exception: Failed to access members collection: "
                                    "[firestore/unavailable] "),
                 qPrintable(failure));
        QVERIFY(log.contains(
            "EmployeeService: Error querying members collection: [firestore/unavailable]"));
        QCOMPARE(stream->rows().size(), 1);
    }

    // Without the passes no member is shown (each one logged); they come back with the passes.
    void aFailingPassesQueryLeavesTheMembersOut()
    {
        QObject screen;
        auto *stream = new EmployeeMembersSubscription(
            StoreAccess(_backend.store(), _backend.auth()), _backend.ownerUid(), &screen);
        QTRY_COMPARE_WITH_TIMEOUT(stream->rows().size(), 1, 20000);
        LogCapture log;
        QVERIFY(_backend.failQueries("passes", 1));
        QTRY_VERIFY_WITH_TIMEOUT(stream->rows().isEmpty(), 20000);
        QCOMPARE(log.count("EmployeeService: Error processing member "), 8);
        QTRY_COMPARE_WITH_TIMEOUT(stream->rows().size(), 1, 20000);
    }
};

QTEST_MAIN(TestEmployeeMembersStream)
#include "tst_employee_members_stream.moc"
