// The root's shared state objects against the seeded local backend: made once, fed with the
// user data, and initialised once per run.

#include "account_backend.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/membership_plans_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"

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

    void aSignOutClearsTheUserDataWhileLocationsAndTemplatesStay()
    {
        AppProviders providers(_backend.auth(), _backend.store());
        // The shell's order: the user data's load under way, then the others, which wait for it.
        _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        UserDataProvider *userData = providers.userData();
        auto load = userData->loadUserData();
        LocationsProvider *locations = providers.locations();
        TemplatesProvider *templates = providers.templates();
        awaitTask(std::move(load));
        QTRY_VERIFY_WITH_TIMEOUT(userData->hasAttemptedLoad() && !userData->isLoading(), 20000);
        QCOMPARE(userData->effectiveUserId(), _backend.ownerUid());
        QVERIFY(userData->isEmployee());
        QTRY_COMPARE_WITH_TIMEOUT(names(locations), (QStringList{"Riverside", "Main studio"}),
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(templates->templates().size(), 2, 20000);

        _backend.signOut();
        QTRY_VERIFY_WITH_TIMEOUT(!userData->hasAttemptedLoad(), 10000);
        QCOMPARE(userData->effectiveUserId(), std::nullopt);
        QCOMPARE(names(locations), (QStringList{"Riverside", "Main studio"}));
        QCOMPARE(templates->templates().size(), 2);

        // Another account signs in: the user data follows, the rest stays the earlier account's
        // until a screen reloads it.
        const QString email = "second-owner@example.com";
        const QString uid = _backend.signUp(email, "a fine password");
        QVERIFY(!_backend.plant("users", {{"displayName", "Second studio"}}, uid).isEmpty());
        QVERIFY(!_backend
                     .plant("locations", {{"name", "Elsewhere"},
                                          {"userId", uid},
                                          {"created", QDateTime::currentMSecsSinceEpoch()}})
                     .isEmpty());
        _backend.signIn(email, "a fine password");
        QTRY_VERIFY_WITH_TIMEOUT(userData->hasAttemptedLoad() && !userData->isLoading(), 20000);
        QCOMPARE(userData->effectiveUserId(), uid);
        QTest::qWait(500);
        QCOMPARE(names(locations), (QStringList{"Riverside", "Main studio"}));
        QCOMPARE(templates->templates().size(), 2);
        awaitTask(locations->fetchLocations());
        QCOMPARE(names(locations), QStringList{"Elsewhere"});
        _backend.signOut();
    }
};

QTEST_MAIN(TestAppProviders)
#include "tst_app_providers.moc"
