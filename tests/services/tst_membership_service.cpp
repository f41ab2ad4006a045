// Membership plans against the seeded local backend: the account's (the employee's desk reads and
// writes its owner's plans), written with the service's own owner, times and active flag, soft
// deleted, and every failure wrapped in its "Failed to ..." text. "Now" is a fixed clock.

#include "account_backend.h"
#include "models/app_exception.h"
#include "providers/user_data_provider.h"
#include "services/membership_service.h"

#include <QTest>

#include <functional>

using test_support::awaitTask;

namespace {

// The fixed "now" of service(); serviceAt() gives other times.
const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 30));

// Every plan gets the same fields; its owner "someone-else" lets the tests show the service writes
// the account's owner instead.
MembershipPlan planNamed(const QString &name, QDateTime created = kNow, bool isActive = true,
                         QString id = {})
{
    return MembershipPlan(std::move(id), name, name + " plan", MembershipType::timeWithQuantity, 2,
                          DurationUnit::week, 8, 30.5, std::move(created), std::nullopt, isActive,
                          QStringLiteral("someone-else"));
}

QStringList names(const QList<MembershipPlan> &plans)
{
    QStringList out;
    for (const MembershipPlan &plan : plans)
        out.append(plan.name());
    return out;
}

// The failure text of a task that must fail with AppException; empty when it did not.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const AppException &error) {
        // Only AppException is caught; an exception of any other type propagates out of the test.
        return error.message();
    }
    // Reached only when the task finished without throwing.
    return QString();
}

} // namespace

class TestMembershipService : public QObject
{
    Q_OBJECT

    AccountBackend _backend;

    // The account's user data, following the sign-in as the root's does.
    std::unique_ptr<UserDataProvider> _userData;

    // The lambda copies `now`, so this service's clock stays at that instant; the user data lets
    // it find the account behind an employee login.
    MembershipService serviceAt(const QDateTime &now) const
    {
        return MembershipService(StoreAccess(
            _backend.store(), _backend.auth(), [now] { return now; }, _userData.get()));
    }
    MembershipService service() const { return serviceAt(kNow); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
        // Made once after the backend starts; it follows each later sign-in.
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
    }

    void cleanup() { _backend.signOut(); }

    // The owner's three demo plans are the employee desk's too; plans the employee adds are
    // the account's, listed oldest first for both logins. The service waits for the user data
    // that a sign-in has just started to load.
    void plansAreTheAccounts()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        // Sorted, so the check does not depend on the order the demo plans are listed in.
        QStringList owners = names(awaitTask(service().getMembershipPlans()));
        owners.sort();
        QCOMPARE(owners, (QStringList{"10 visits", "Employee", "Monthly"}));

        _backend.signOut();
        _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        QList<MembershipPlan> plans = awaitTask(service().getMembershipPlans());
        QCOMPARE(plans.size(), 3);
        QVERIFY(_userData->isEmployee());
        // Evening is written first but created a minute later than Morning.
        const QString later =
            awaitTask(serviceAt(kNow.addSecs(60)).createMembershipPlan(planNamed("Evening")));
        const QString earlier =
            awaitTask(serviceAt(kNow).createMembershipPlan(planNamed("Morning")));
        plans = awaitTask(service().getMembershipPlans());
        // The three demo plans plus the two just added.
        QCOMPARE(plans.size(), 5);
        const qsizetype morning = names(plans).indexOf("Morning");
        const qsizetype evening = names(plans).indexOf("Evening");
        // Morning is listed right before Evening even though it was written second, so the list is
        // ordered by creation time, not write order.
        QVERIFY(morning >= 0 && evening == morning + 1);
        QCOMPARE(plans[morning].id(), earlier);
        QCOMPARE(plans[evening].id(), later);
        // The owner's id is stored although an employee wrote the plan and the plan named someone
        // else.
        QCOMPARE(plans[morning].userId(), _backend.ownerUid());
        QCOMPARE(plans[evening].created(), kNow.addSecs(60));

        _backend.signOut();
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        const QStringList owners2 = names(awaitTask(service().getMembershipPlans()));
        QVERIFY(owners2.contains("Morning") && owners2.contains("Evening"));
        // Plans are deleted while signed in as the owner.
        awaitTask(service().deleteMembershipPlan(earlier));
        awaitTask(service().deleteMembershipPlan(later));
    }

    // Created with the service's owner, "now" and the active flag whatever the plan says;
    // updated with every field of the given plan; deleted softly and then no longer listed.
    void createUpdateAndSoftDelete()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        // The given creation time, inactive flag and id are all expected to be replaced.
        const QString id = awaitTask(service().createMembershipPlan(
            planNamed("Yoga", QDateTime::fromMSecsSinceEpoch(5), false, "ignored-id")));
        QVERIFY(!id.isEmpty() && id != "ignored-id");
        const QString path = "membership_plans/" + id;
        QVariantMap stored = _backend.data(path);
        QCOMPARE(stored.value("userId").toString(), _backend.ownerUid());
        QCOMPARE(stored.value("created").toLongLong(), kNow.toMSecsSinceEpoch());
        QCOMPARE(stored.value("isActive"), QVariant(true));
        QCOMPARE(stored.value("type").toString(), QString("timeWithQuantity"));
        QCOMPARE(stored.value("durationUnit").toString(), QString("week"));
        QCOMPARE(stored.value("quantity").toLongLong(), 8);
        // A new plan has no update time yet.
        QVERIFY(stored.value("updated").isNull());
        QCOMPARE(stored.size(), 11);

        const QDateTime later = kNow.addDays(1);
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(1000);
        // An update a day later keeps the given creation time of 1000 ms but still writes the
        // account's owner.
        awaitTask(serviceAt(later).updateMembershipPlan(id, planNamed("Yoga+", created, true)));
        stored = _backend.data(path);
        QCOMPARE(stored.value("name").toString(), QString("Yoga+"));
        QCOMPARE(stored.value("updated").toLongLong(), later.toMSecsSinceEpoch());
        QCOMPARE(stored.value("created").toLongLong(), 1000);
        QCOMPARE(stored.value("userId").toString(), _backend.ownerUid());
        QVERIFY(names(awaitTask(service().getMembershipPlans())).contains("Yoga+"));

        const QDateTime deleted = kNow.addDays(2);
        LogCapture log;
        // Two days later: the plan is only marked inactive and stamped, and the document stays.
        awaitTask(serviceAt(deleted).deleteMembershipPlan(id));
        QVERIFY(log.contains("MembershipService: Deleting membership plan: " + id));
        QVERIFY(log.contains("MembershipService: Deleted membership plan: " + id));
        stored = _backend.data(path);
        // The name survives, yet the inactive plan drops out of the list below.
        QCOMPARE(stored.value("isActive"), QVariant(false));
        QCOMPARE(stored.value("updated").toLongLong(), deleted.toMSecsSinceEpoch());
        QCOMPARE(stored.value("name").toString(), QString("Yoga+"));
        QVERIFY(!names(awaitTask(service().getMembershipPlans())).contains("Yoga+"));
    }

    void failuresAreWrapped_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");

        const QString signedOut = "Exception: User not authenticated";
        // One signed-out row per operation, each wrapping "User not authenticated".
        for (const char *op : {"fetch", "create", "update", "delete"}) {
            const QString name = op;
            const QString object = name == "fetch" ? "membership plans" : "membership plan";
            // "create" becomes "creating", "update" "updating", "delete" "deleting"; "fetch" is
            // the one spelled out.
            const QString acting = (name == "fetch" ? "fetching" : name.chopped(1) + "ing");
            QTest::addRow("%s signed out", op)
                << false << name << "Failed to " + name + " " + object + ": " + signedOut
                << "MembershipService: Error " + acting + " " + object + ": " + signedOut;
        }
        // Updating a plan id that does not exist fails in the store as not-found.
        QTest::newRow("update of a missing plan")
            << true << "update"
            << "Failed to update membership plan: [firestore/not-found]"
            << "MembershipService: Error updating membership plan: [firestore/not-found]";
        // An id containing a slash is refused as an invalid document id.
        QTest::newRow("delete with a path for an id")
            << true << "delete pathId"
            << "Failed to delete membership plan: Exception: Invalid document id: \"x/y\""
            << "MembershipService: Error deleting membership plan: Exception: Invalid";
        QTest::newRow("the query fails")
            << true << "fetch unavailable"
            << "Failed to fetch membership plans: [firestore/unavailable]"
            << "MembershipService: Error fetching membership plans: [firestore/unavailable]";
    }

    void failuresAreWrapped()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        if (signedIn)
            _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        const MembershipService plans = service();
        const std::map<QString, std::function<QString()>> run{
            {"fetch", [&] { return failureOf(plans.getMembershipPlans()); }},
            {"fetch unavailable",
             [&] {
                 // If the failure cannot be armed, this text matches no expected message, so the
                 // row fails.
                 if (!_backend.failQueries("membership_plans", 1))
                     return QString("the fault switch refused");
                 return failureOf(plans.getMembershipPlans());
             }},
            {"create", [&] { return failureOf(plans.createMembershipPlan(planNamed("X"))); }},
            {"update",
             [&] { return failureOf(plans.updateMembershipPlan("no-such-plan", planNamed("X"))); }},
            {"delete", [&] { return failureOf(plans.deleteMembershipPlan("no-such-plan")); }},
            {"delete pathId", [&] { return failureOf(plans.deleteMembershipPlan("x/y")); }},
        };
        LogCapture log;
        // at() throws for an operation name the map does not hold.
        const QString failure = run.at(operation)();
        // startsWith, because the store's messages go on after the code.
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    }
};

QTEST_MAIN(TestMembershipService)
#include "tst_membership_service.moc"
