// The desk as shipped against `kivora-devserver --seed-demo`, whose security rules are on and
// which has no test switches: the demo owner and the demo employee login each sign in, load the
// account's data (the owner's credentials, locations, templates, members, the live employee
// list), validate a scan, which writes its scan event, and check the account's employee in and
// out. The employee login reads and writes its owner's data only through its employee record,
// so this is where a rule that is too narrow shows first.

#include "seeded_desk.h"

#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/employee_members_subscription.h"
#include "services/employee_service.h"
#include "services/pass_validator.h"
#include "services/store_access.h"

#include <QSignalSpy>
#include <QWidget>

#include <memory>

using test_support::awaitTask;

class TestDeskUnderRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void login_data();
    void login();

private:
    // The redemption value of the seeded pass of `kind` ("valid", "physical", ...).
    QString seededPayload(const QString &kind) const;

    SeededDesk _desk;
    QTemporaryDir _dir;
    std::unique_ptr<platform::PreferencesStore> _prefs;
};

void TestDeskUnderRules::initTestCase()
{
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    _prefs = std::make_unique<platform::PreferencesStore>(_dir.filePath("prefs.json"));
    awaitTask(_prefs->setBool("showNotifications", false));
    awaitTask(_desk.auth()->signOut());
}

void TestDeskUnderRules::cleanup()
{
    AppProviders::setInstance(nullptr);
    if (_desk.auth()->currentUser())
        awaitTask(_desk.auth()->signOut());
}

QString TestDeskUnderRules::seededPayload(const QString &kind) const
{
    for (const Json &pass : _desk.account()["passes"]) {
        if (pass.value("case", std::string()) == kind.toStdString())
            return SeededDesk::text(pass["redemptionValue"]);
    }
    return QString();
}

void TestDeskUnderRules::login_data()
{
    QTest::addColumn<QString>("who");     // "owner" or "employee" of the demo account
    QTest::addColumn<QString>("scanned"); // the seeded pass it scans
    QTest::newRow("owner") << "owner"
                           << "valid";
    QTest::newRow("employee") << "employee"
                              << "physical";
}

void TestDeskUnderRules::login()
{
    QFETCH(QString, who);
    QFETCH(QString, scanned);
    const Json &login = _desk.account()[who.toStdString()];
    awaitTask(_desk.auth()->signInWithEmailAndPassword(SeededDesk::text(login["email"]),
                                                       SeededDesk::text(login["password"])));

    // The account's state: the owner's document with the credentials the server issued.
    AppProviders providers(_desk.auth(), _desk.store());
    AppProviders::setInstance(&providers);
    UserDataProvider *userData = providers.userData();
    QTRY_VERIFY_WITH_TIMEOUT(userData->hasUserData() && !userData->isLoading(), 20000);
    QCOMPARE(userData->error(), std::nullopt);
    QCOMPARE(userData->isEmployee(), who == "employee");
    QCOMPARE(userData->effectiveUserId(), std::optional(_desk.ownerUid()));
    QCOMPARE(userData->apiKey(), std::optional(_desk.passApiKey()));
    QCOMPARE(userData->privateKeyPem(),
             std::optional(SeededDesk::text(_desk.account()["privateKeyPem"])));
    QCOMPARE(userData->collectorId(),
             std::optional(SeededDesk::text(_desk.account()["collectorId"])));

    // The account's locations and templates, as the providers load them.
    LocationsProvider *locations = providers.locations();
    TemplatesProvider *templates = providers.templates();
    QTRY_VERIFY_WITH_TIMEOUT(locations->isInitialized() && !locations->isLoading(), 20000);
    QCOMPARE(locations->locations().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(templates->isInitialized() && !templates->isLoading(), 20000);
    QCOMPARE(templates->templates().size(), 2);
    QCOMPARE(templates->activeTemplates().size(), 1);

    // The account's members, and its one employee through the live list.
    const platform::QuerySnapshot members = awaitTask(
        _desk.store()->collection("members").whereEqualTo("userId", _desk.ownerUid()).get());
    QCOMPARE(members.size(), 8);
    const StoreAccess access(_desk.store(), _desk.auth());
    QObject screen;
    EmployeeMembersSubscription *employees =
        EmployeeService(access, _prefs.get()).getEmployeeMembersStream(userData, &screen);
    QSignalSpy failures(employees, &EmployeeMembersSubscription::failed);
    QTRY_COMPARE_WITH_TIMEOUT(employees->rows().size(), 1, 20000);
    QVERIFY(failures.isEmpty());
    const QString employeeMember = employees->rows().first().id;
    QCOMPARE(employees->rows().first().name, QString("Nikola Peric"));

    // A scan of a valid seeded pass, with its scan event written for the account.
    PassValidator::Platform platform;
    platform.firestore = _desk.store();
    platform.preferences = _prefs.get();
    platform.providers = &providers;
    QWidget window;
    const QString payload = seededPayload(scanned);
    QVERIFY(!payload.isEmpty());
    const PassValidationResult result =
        awaitTask(PassValidator(platform).validatePass(payload, _desk.ownerUid(), &window));
    QVERIFY2(result.isValid, qPrintable(result.message));
    QVERIFY(result.scanEventId);
    const QVariantMap event = _desk.data("scan_events/" + *result.scanEventId);
    QCOMPARE(event.value("userId").toString(), _desk.ownerUid());
    QCOMPARE(event.value("isValid").toBool(), true);

    // The employee checked in at the desk, and out again.
    const EmployeeService service(access, _prefs.get());
    awaitTask(service.recordMemberEmployeeCheckin(locations, employeeMember));
    QVERIFY(awaitTask(service.hasMemberActiveEmployeeSession(employeeMember)));
    QTRY_VERIFY_WITH_TIMEOUT(employees->rows().first().hasActiveSession, 20000);
    awaitTask(service.recordMemberEmployeeCheckout(employeeMember, true));
    QVERIFY(!awaitTask(service.hasMemberActiveEmployeeSession(employeeMember)));
    QVERIFY(failures.isEmpty());
}

QTEST_MAIN(TestDeskUnderRules)
#include "tst_desk_under_rules.moc"
