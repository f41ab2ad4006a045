// The root's shared state objects against the seeded local backend: made once, fed with the
// user data, initialised once per run, and following the account from sign-in to sign-in.

#include "account_backend.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/membership_plans_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/employee_service.h"
#include "services/scan_event_log.h"
#include "services/store_access.h"

#include <QTest>

using test_support::awaitTask;

class TestAppProviders : public QObject
{
    Q_OBJECT

    AccountBackend _backend;

    static QStringList names(LocationsProvider *locations)
    {
        QStringList out;
        for (const Location &location : locations->locations())
            out.append(location.name());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
        AccountBackend::clearPreferences();
    }

    void theRootsObjectsAreMadeOnceAndInstalled()
    {
        AppProviders providers(_backend.auth(), _backend.store());
        AppProviders::setInstance(&providers);
        QCOMPARE(AppProviders::instance(), &providers);
        QCOMPARE(providers.userData(), providers.userData());
        QCOMPARE(providers.membershipPlans(), providers.membershipPlans());
        // A provider made later is initialised with the user data at once.
        LocationsProvider *locations = providers.locations();
        QCOMPARE(locations, providers.locations());
        QVERIFY(locations->isInitialized());
        QCOMPARE(locations->userData(), providers.userData());
        QCOMPARE(providers.templates()->userData(), providers.userData());
        AppProviders::setInstance(nullptr);
    }

    // The root follows the account: after A signs out and B signs in, the providers hold B's
    // locations and templates; A's current location and default template, which B does not
    // have, are dropped, and B's scans and employee check-ins carry none of A's locations.
    void anotherAccountGetsItsOwnDataAndNoneOfTheEarliersChoices()
    {
        AccountBackend::clearPreferences();
        platform::PreferencesStore &prefs = platform::PreferencesStore::instance();
        AppProviders providers(_backend.auth(), _backend.store());
        // The shell's order: the user data's load under way, then the others, which wait for it.
        // A is the demo account, here at its employee's desk.
        _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        UserDataProvider *userData = providers.userData();
        auto load = userData->loadUserData();
        LocationsProvider *locations = providers.locations();
        TemplatesProvider *templates = providers.templates();
        awaitTask(std::move(load));
        QTRY_VERIFY_WITH_TIMEOUT(userData->hasAttemptedLoad() && !userData->isLoading(), 20000);
        QCOMPARE(userData->effectiveUserId(), _backend.ownerUid());
        QTRY_COMPARE_WITH_TIMEOUT(names(locations), (QStringList{"Riverside", "Main studio"}),
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(templates->templates().size(), 2, 20000);
        // A's desk choices: a current location, and the single active template as the default.
        const Location main = locations->locations().last();
        awaitTask(locations->setCurrentLocation(main.id(), main.name()));
        const QString aTemplate = templates->activeTemplates().first().value("id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(prefs.getString("defaultTemplateId"), aTemplate, 10000);

        _backend.signOut();
        QTRY_VERIFY_WITH_TIMEOUT(!userData->hasAttemptedLoad(), 10000);
        QCOMPARE(userData->effectiveUserId(), std::nullopt);
        // Signed out, nobody's data; the desk's choices wait for the next account's lists.
        QTRY_VERIFY_WITH_TIMEOUT(locations->locations().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(templates->templates().isEmpty(), 10000);
        QCOMPARE(prefs.getString("currentLocationId"), main.id());

        const QString email = "second-owner@example.com";
        const QString uid = _backend.signUp(email, "a fine password");
        QVERIFY(!_backend.plant("users", {{"displayName", "Second studio"}}, uid).isEmpty());
        QVERIFY(!_backend
                     .plant("locations", {{"name", "Elsewhere"},
                                          {"userId", uid},
                                          {"created", QDateTime::currentMSecsSinceEpoch()}})
                     .isEmpty());
        const QString bTemplate =
            _backend.plant("templates", {{"name", "Second gym"},
                                         {"userId", uid},
                                         {"status", "active"},
                                         {"created", QDateTime::currentMSecsSinceEpoch()}});
        QVERIFY(!bTemplate.isEmpty());
        _backend.signIn(email, "a fine password");
        QTRY_VERIFY_WITH_TIMEOUT(userData->hasAttemptedLoad() && !userData->isLoading(), 20000);
        QCOMPARE(userData->effectiveUserId(), uid);
        QTRY_COMPARE_WITH_TIMEOUT(names(locations), QStringList{"Elsewhere"}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(templates->templates().size(), 1, 20000);
        QCOMPARE(templates->templates().first().value("id").toString(), bTemplate);
        // A's choices are gone; B's single active template became the default by itself.
        QTRY_COMPARE_WITH_TIMEOUT(locations->currentLocationId(), std::nullopt, 10000);
        QVERIFY(!prefs.containsKey("currentLocationId"));
        QTRY_COMPARE_WITH_TIMEOUT(prefs.getString("defaultTemplateId"), bTemplate, 10000);

        // Even where A's location is still stored (its removal did not reach the disk, say), B's
        // scans and check-ins do not carry it.
        awaitTask(prefs.setString("currentLocationId", main.id()));
        awaitTask(prefs.setString("currentLocationName", main.name()));
        ScanEventLog::Event event;
        event.passId = "second-pass";
        event.templateId = bTemplate;
        event.redemptionValue = "second-payload";
        event.scanTimeMs = QDateTime::currentMSecsSinceEpoch();
        const std::optional<QString> failure = awaitTask(ScanEventLog::write(
            _backend.store(), prefs, &providers, event, QStringLiteral("second-scan")));
        QCOMPARE(failure, std::nullopt);
        const Json scan = _backend.adminFields("scan_events/second-scan");
        QCOMPARE(QString::fromStdString(scan["userId"]["stringValue"].get<std::string>()), uid);
        QVERIFY(!scan.contains("locationId"));
        QVERIFY(!scan.contains("locationName"));

        const QString member = awaitTask(_backend.store()->collection("members").add(
                                             {{"name", "Second employee"}, {"userId", uid}}))
                                   .id();
        const EmployeeService service(StoreAccess(_backend.store(), _backend.auth()), &prefs);
        awaitTask(service.recordMemberEmployeeCheckin(locations, member));
        const platform::QuerySnapshot sessions = awaitTask(_backend.store()
                                                               ->collection("employee_sessions")
                                                               .whereEqualTo("memberId", member)
                                                               .get());
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.docs.first().data().value("locationName").toString(),
                 QString("Elsewhere"));
        QCOMPARE(sessions.docs.first().data().value("locationId").toString(),
                 locations->locations().first().id());
        _backend.signOut();
        AccountBackend::clearPreferences();
    }
};

QTEST_MAIN(TestAppProviders)
#include "tst_app_providers.moc"
