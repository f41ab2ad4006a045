#pragma once

#include "models/location.h"
#include "toolkit/change_notifier.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace platform {
class Firestore;
class PreferencesStore;
} // namespace platform

class UserDataProvider;

// The account's locations (the "locations" documents of the effective user id, newest first)
// and this desk's current location, which persists in the preferences store.
//
// The first initialize() restores the current location from the preferences, waits for the user
// data's load to end and then fetches the locations. Every later initialize() (the root calls it
// on each change of the user data) follows the account: when a load has ended with another
// effective user id the list is fetched again for it, and a sign-out empties it. Each fetch drops
// a current location that is not one of the account's, so another account never inherits it. An
// initialisation that found no account (the user data not loaded yet, or its load failed) lets
// the next initialize() start again, so the order in which the start-up touches the providers
// does not matter.
//
// Main thread only. The Firestore and preferences store given must outlive the provider.
class LocationsProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    // Over Firestore::instance() and PreferencesStore::instance().
    explicit LocationsProvider(QObject *parent = nullptr);
    LocationsProvider(platform::Firestore *firestore, platform::PreferencesStore *preferences,
                      QObject *parent = nullptr);
    ~LocationsProvider() override;

    const QList<Location> &locations() const { return _locations; }
    bool isLoading() const { return _isLoading; }
    bool isInitialized() const { return _isInitialized; }
    // The text of the last fetch's failure ("Failed to fetch locations: " and the cause), or
    // none when it succeeded; the list is then empty, which is not the same as no locations.
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &currentLocationId() const { return _currentLocationId; }
    const std::optional<QString> &currentLocationName() const { return _currentLocationName; }
    // The user data last given to initialize(); null before. Not owned.
    UserDataProvider *userData() const { return _userData; }
    // The effective user id whose locations locations() holds from a fetch that succeeded; none
    // before, after a failed fetch and while nobody is signed in.
    const std::optional<QString> &accountId() const { return _accountId; }
    // True when the present account's locations are loaded and `id` is none of them: a current
    // location chosen while another account was signed in. False while that is not known.
    bool isForeignLocation(const QString &id) const;

    // Remembers the user data; the first call (or the first after one that found no account)
    // starts the run's initialisation, later ones follow a change of account.
    void initialize(UserDataProvider *userData);

    // Reads the account's locations again. Never fails: a failure leaves the list empty and
    // sets error().
    QCoro::Task<> fetchLocations();
    // These throw AppException ("Effective user ID not available") without an account, and pass
    // on the store's failure after isLoading() is reset.
    QCoro::Task<> addLocation(QString name, std::optional<QString> address = std::nullopt);
    // An empty or absent address removes the document's "address".
    QCoro::Task<> updateLocation(QString id, QString name,
                                 std::optional<QString> address = std::nullopt);
    QCoro::Task<> deleteLocation(QString id);

    // Persist this desk's choice. Throw AppException ("Failed to set current location: ...",
    // "Failed to clear current location: ..."), also when a write did not reach the disk: the
    // choice would otherwise be lost at the next start while the desk showed it as made.
    QCoro::Task<> setCurrentLocation(QString id, QString name,
                                     std::optional<QString> address = std::nullopt);
    QCoro::Task<> clearCurrentLocation();
    bool isCurrentLocation(const QString &id) const;

Q_SIGNALS:
    // Every change of the current location: its id, or none when cleared.
    void currentLocationStream(const std::optional<QString> &locationId);

private:
    QCoro::Task<> _initialize();
    void _followAccount();
    void _restoreCurrentLocation();
    std::optional<QString> _effectiveUserId() const;
    // Runs one change of the account's locations with isLoading() set; `action` names it in the
    // failure's log line ("adding", ...).
    QCoro::Task<> _write(QString action, std::function<QCoro::Task<>()> steps);

    QPointer<platform::Firestore> _firestore;
    platform::PreferencesStore *_preferences = nullptr;

    QList<Location> _locations;
    std::optional<QString> _error;
    bool _isLoading = false;
    bool _isInitialized = false;
    // The last initialisation ended without an account: the next initialize() starts again.
    bool _initializeAgain = false;
    // The effective user id of the latest fetch (started, not necessarily answered).
    std::optional<QString> _fetchedFor;
    std::optional<QString> _accountId;
    std::optional<QString> _currentLocationId;
    std::optional<QString> _currentLocationName;
    QPointer<UserDataProvider> _userData;
};
