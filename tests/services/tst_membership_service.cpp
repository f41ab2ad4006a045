// Membership plans against the seeded local backend: keyed by the sign-in id (owner and employee
// logins differ), written with the service's own owner, times and active flag, soft deleted, and
// every failure wrapped in its "Failed to ..." text. "Now" is a fixed clock.

#include "account_backend.h"
#include "models/app_exception.h"
#include "services/membership_service.h"

#include <QTest>

#include <functional>

using test_support::awaitTask;

namespace {

const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 30));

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
        return error.message();
    }
    return QString();
}

} // namespace

class TestMembershipService : public QObject
{
    Q_OBJECT

    AccountBackend _backend;

    MembershipService serviceAt(const QDateTime &now) const
    {
        return MembershipService(
            StoreAccess(_backend.store(), _backend.auth(), [now] { return now; }));
    }
    MembershipService service() const { return serviceAt(kNow); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
    }

    void cleanup() { _backend.signOut(); }

    // The owner's three demo plans; an employee login keys its own plans by its own uid, listed
    // oldest first, and neither login sees the other's.
    void plansAreKeyedByTheSignInId()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QStringList owners = names(awaitTask(service().getMembershipPlans()));
        owners.sort();
        QCOMPARE(owners, (QStringList{"10 visits", "Employee", "Monthly"}));

        _backend.signOut();
        _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        QVERIFY(awaitTask(service().getMembershipPlans()).isEmpty());
        const QString later =
            awaitTask(serviceAt(kNow.addSecs(60)).createMembershipPlan(planNamed("Evening")));
        const QString earlier =
            awaitTask(serviceAt(kNow).createMembershipPlan(planNamed("Morning")));
        const QList<MembershipPlan> plans = awaitTask(service().getMembershipPlans());
        QCOMPARE(names(plans), (QStringList{"Morning", "Evening"}));
        QCOMPARE(plans[0].id(), earlier);
        QCOMPARE(plans[1].id(), later);
        QCOMPARE(plans[0].userId(), _backend.employeeUid());
        QCOMPARE(plans[1].created(), kNow.addSecs(60));

        _backend.signOut();
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QCOMPARE(awaitTask(service().getMembershipPlans()).size(), 3);
    }

    // Created with the service's owner, "now" and the active flag whatever the plan says;
    // updated with every field of the given plan; deleted softly and then no longer listed.
    void createUpdateAndSoftDelete()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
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
        QVERIFY(stored.value("updated").isNull());
        QCOMPARE(stored.size(), 11);

        const QDateTime later = kNow.addDays(1);
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(1000);
        awaitTask(serviceAt(later).updateMembershipPlan(id, planNamed("Yoga+", created, true)));
        stored = _backend.data(path);
        QCOMPARE(stored.value("name").toString(), QString("Yoga+"));
        QCOMPARE(stored.value("updated").toLongLong(), later.toMSecsSinceEpoch());
        QCOMPARE(stored.value("created").toLongLong(), 1000);
        QCOMPARE(stored.value("userId").toString(), _backend.ownerUid());
        QVERIFY(names(awaitTask(service().getMembershipPlans())).contains("Yoga+"));

        const QDateTime deleted = kNow.addDays(2);
        LogCapture log;
        awaitTask(serviceAt(deleted).deleteMembershipPlan(id));
        QVERIFY(log.contains("MembershipService: Deleting membership plan: " + id));
        QVERIFY(log.contains("MembershipService: Deleted membership plan: " + id));
        stored = _backend.data(path);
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
        for (const char *op : {"fetch", "create", "update", "delete"}) {
            const QString name = op;
            const QString object = name == "fetch" ? "membership plans" : "membership plan";
            const QString acting = (name == "fetch" ? "fetching" : name.chopped(1) + "ing");
            QTest::addRow("%s signed out", op)
                << false << name << "Failed to " + name + " " + object + ": " + signedOut
                << "MembershipService: Error " + acting + " " + object + ": " + signedOut;
        }
        QTest::newRow("update of a missing plan")
            << true << "update"
            << "Failed to update membership plan: [firestore/not-found]"
            << "MembershipService: Error updating membership plan: [firestore/not-found]";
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
        const QString failure = run.at(operation)();
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    }
};

QTEST_MAIN(TestMembershipService)
#include "tst_membership_service.moc"
