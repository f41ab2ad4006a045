// The account's locations and the desk's current location against the seeded local backend.

#include "account_backend.h"
#include "models/app_exception.h"
#include "platform/firestore/backend_exception.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using test_support::awaitTask;

// Both providers are held by unique_ptr so each test can replace them. cleanup() destroys the
// locations provider before the user data it was initialised with.
class TestLocationsProvider : public QObject
{
    Q_OBJECT

    AccountBackend _backend;
    std::unique_ptr<UserDataProvider> _userData;
    std::unique_ptr<LocationsProvider> _locations;

    platform::PreferencesStore &prefs() { return platform::PreferencesStore::instance(); }

    // Keeps the provider's own order, unsorted, so comparisons against it also check that newest
    // comes first.
    QStringList names() const
    {
        QStringList out;
        for (const Location &location : _locations->locations())
            out.append(location.name());
        return out;
    }

    // The owner signed in, the user data loading, and the locations initialised while it loads.
    void startSignedIn()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        // A test may build the provider itself beforehand, for example to attach a QSignalSpy
        // before any restore. In that case the existing one is kept.
        if (!_locations)
            _locations = std::make_unique<LocationsProvider>(_backend.store(), &prefs());
        // The load is started but not awaited, and isLoading is asserted, so initialize() really
        // runs while the user data is still in flight, as the shell does it.
        auto load = _userData->loadUserData();
        QVERIFY(_userData->isLoading());
        _locations->initialize(_userData.get());
        QVERIFY(_locations->isInitialized());
        awaitTask(std::move(load));
        // The locations arrive after the user data, so the test waits up to 20 s for a non-empty
        // list with the loading flag cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!_locations->locations().isEmpty() && !_locations->isLoading(),
                                 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
    }

    // Without this, a current location stored by one test would be restored by the provider in the
    // next.
    void init() { AccountBackend::clearPreferences(); }

    void cleanup()
    {
        // The order matters: the locations provider holds a pointer to the user data provider, so
        // it is reset first. Signing out comes last.
        _locations.reset();
        _userData.reset();
        _backend.signOut();
    }

    void theAccountsLocationsNewestFirstAfterTheUserData()
    {
        startSignedIn();
        QCOMPARE(names(), (QStringList{"Riverside", "Main studio"}));
        QCOMPARE(_locations->locations().last().address(), QString("Ilica 1, Zagreb"));
        // Riverside was seeded with no address, and that reads as nullopt, not as an empty text.
        QCOMPARE(_locations->locations().first().address(), std::nullopt);
        QCOMPARE(_locations->currentLocationId(), std::nullopt);
    }

    void theCurrentLocationIsRestoredAndVerified_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("still there") << true;
        QTest::newRow("deleted elsewhere") << false;
    }

    // The "deleted elsewhere" row stores an id that no document has. The "still there" row signs
    // in only to look up Main studio's real id; startSignedIn signs in again afterwards.
    void theCurrentLocationIsRestoredAndVerified()
    {
        QFETCH(bool, exists);
        QString id = "gone-location";
        if (exists) {
            _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
            const auto found = awaitTask(_backend.store()
                                             ->collection("locations")
                                             .whereEqualTo("userId", _backend.ownerUid())
                                             .whereEqualTo("name", "Main studio")
                                             .get());
            id = found.docs.first().id();
        }
        // All three keys are written before the provider exists, so what it restores comes only
        // from the stored preferences.
        awaitTask(prefs().setString("currentLocationId", id));
        awaitTask(prefs().setString("currentLocationName", "Main studio"));
        awaitTask(prefs().setString("currentLocationAddress", "Ilica 1, Zagreb"));
        LogCapture log;
        // The provider is built here, before startSignedIn, so the spy is attached before the
        // restore emits. startSignedIn then keeps this instance.
        _locations = std::make_unique<LocationsProvider>(_backend.store(), &prefs());
        QSignalSpy stream(_locations.get(), &LocationsProvider::currentLocationStream);
        startSignedIn();
        QVERIFY(log.contains("Loaded current location from prefs: Main studio"));
        // In both rows the first emission carries the restored id, before it is checked against
        // the loaded list.
        QCOMPARE(stream.value(0).value(0).value<std::optional<QString>>(), id);
        if (exists) {
            QVERIFY(log.contains("Current location verified: Main studio"));
            QVERIFY(_locations->isCurrentLocation(id));
            QCOMPARE(prefs().getString("currentLocationId"), id);
        } else {
            QVERIFY(log.contains("Current location no longer exists, clearing selection"));
            QCOMPARE(_locations->currentLocationId(), std::nullopt);
            // The deleted row sees two emissions: the restored id, then nullopt once verification
            // finds no such location.
            QCOMPARE(stream.size(), 2);
            QCOMPARE(stream.value(1).value(0).value<std::optional<QString>>(), std::nullopt);
            for (const char *key :
                 {"currentLocationId", "currentLocationName", "currentLocationAddress"})
                QVERIFY2(!prefs().containsKey(key), key);
        }
    }

    void addRenameAndDeleteTheCurrentLocation()
    {
        startSignedIn();
        // The new location comes first in the list, in keeping with newest-first order.
        awaitTask(_locations->addLocation("Annex", QString("Vukovarska 5")));
        QCOMPARE(names().first(), QString("Annex"));
        const QString id = _locations->locations().first().id();
        QVariantMap stored = _backend.data("locations/" + id);
        QCOMPARE(stored.value("address").toString(), QString("Vukovarska 5"));
        QCOMPARE(stored.value("userId").toString(), _backend.ownerUid());
        QVERIFY(stored.value("created").toLongLong() > 0);

        // Coordinates stored beforehand are removed by setCurrentLocation, which is given none.
        awaitTask(prefs().setDouble("currentLocationLatitude", 45.8));
        awaitTask(prefs().setDouble("currentLocationLongitude", 15.9));
        awaitTask(_locations->setCurrentLocation(id, "Annex", QString("Vukovarska 5")));
        QVERIFY(_locations->isCurrentLocation(id));
        QCOMPARE(prefs().getString("currentLocationAddress"), QString("Vukovarska 5"));
        QVERIFY(!prefs().containsKey("currentLocationLatitude"));
        QVERIFY(!prefs().containsKey("currentLocationLongitude"));

        // An emptied address removes it from the document and from the desk's choice.
        awaitTask(_locations->updateLocation(id, "Annex North", QString("")));
        // The document is read back from the backend, not from the provider, to show the change
        // was written.
        stored = _backend.data("locations/" + id);
        QCOMPARE(stored.value("name").toString(), QString("Annex North"));
        QVERIFY(!stored.contains("address"));
        QVERIFY(stored.value("updated").toLongLong() > 0);
        QCOMPARE(_locations->currentLocationName(), QString("Annex North"));
        QCOMPARE(prefs().getString("currentLocationName"), QString("Annex North"));
        QVERIFY(!prefs().containsKey("currentLocationAddress"));
        QCOMPARE(_locations->locations().first().address(), std::nullopt);

        // Deleting the location that is current also clears the selection and its stored id, and
        // the list goes back to the two seeded locations.
        awaitTask(_locations->deleteLocation(id));
        QVERIFY(_backend.data("locations/" + id).isEmpty());
        QCOMPARE(_locations->currentLocationId(), std::nullopt);
        QVERIFY(!prefs().containsKey("currentLocationId"));
        QCOMPARE(names(), (QStringList{"Riverside", "Main studio"}));
        QVERIFY(!_locations->isLoading());
    }

    void changesNeedTheAccount_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("add") << 0;
        QTest::newRow("update") << 1;
        QTest::newRow("delete") << 2;
    }

    void changesNeedTheAccount()
    {
        QFETCH(int, operation);
        // Nobody is signed in here, because cleanup() signed out and the user data is never
        // loaded, so there is no effective user id.
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        _locations = std::make_unique<LocationsProvider>(_backend.store(), &prefs());
        _locations->initialize(_userData.get());
        QTRY_VERIFY(!_locations->isLoading());
        int notifications = 0;
        QObject listening;
        // The listener's lifetime is tied to `listening`. The count stays 0 only if a rejected
        // change sends no notification.
        _locations->addListener([&] { ++notifications; }, &listening);
        try {
            if (operation == 0)
                awaitTask(_locations->addLocation("Annex"));
            else if (operation == 1)
                awaitTask(_locations->updateLocation("x", "Annex"));
            else
                awaitTask(_locations->deleteLocation("x"));
            QFAIL("changed the locations without an account");
        } catch (const AppException &error) {
            // toString() puts "Exception: " in front of the message.
            QCOMPARE(error.toString(), QString("Exception: Effective user ID not available"));
        }
        // A rejected change neither notifies nor leaves the loading flag set.
        QCOMPARE(notifications, 0);
        QVERIFY(!_locations->isLoading());
    }

    // A choice that did not reach the disk would be gone at the next start while the desk
    // showed it: both writes fail, and the desk keeps what it had.
    void preferenceWritesThatDoNotReachTheDiskFail()
    {
        startSignedIn();
        const Location main = _locations->locations().last();
        awaitTask(_locations->setCurrentLocation(main.id(), main.name()));
        QString setFailure;
        QString clearFailure;
        {
            // The object lives only for this block, so both calls run while it exists and the
            // checks after the block do not.
            UnwritablePreferences unwritable(prefs());
            try {
                awaitTask(_locations->setCurrentLocation("other", "Other"));
            } catch (const AppException &e) {
                setFailure = e.message();
            }
            try {
                awaitTask(_locations->clearCurrentLocation());
            } catch (const AppException &e) {
                clearFailure = e.message();
            }
        }
        // The message is built in layers: the provider's prefix, then the inner exception's
        // toString(), then the store's text.
        QCOMPARE(setFailure, QString("Failed to set current location: Exception: The "
                                     "preferences could not be saved"));
        QCOMPARE(clearFailure, QString("Failed to clear current location: Exception: The "
                                       "preferences could not be saved"));
        // After both failed writes, the in-memory choice is still Main studio.
        QVERIFY(_locations->isCurrentLocation(main.id()));
        QCOMPARE(_locations->currentLocationName(), main.name());
    }

    void aFailedChangeResetsLoadingAndPassesTheFailureOn()
    {
        startSignedIn();
        LogCapture log;
        // The backend's own exception type reaches the caller; it is not wrapped in an
        // AppException.
        QVERIFY_THROWS_EXCEPTION(platform::BackendException, awaitTask(_locations->updateLocation(
                                                                 "no-such-location", "Annex")));
        QVERIFY(log.contains("Error updating location:"));
        QVERIFY(!_locations->isLoading());
        // The failed update leaves the loaded list unchanged.
        QCOMPARE(names(), (QStringList{"Riverside", "Main studio"}));
    }
};

QTEST_MAIN(TestLocationsProvider)
#include "tst_locations_provider.moc"
