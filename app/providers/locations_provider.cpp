/*
 * Keeps the signed-in account's locations from the document store and this desk's current location
 * in the preferences store, and notifies listeners at each change. The first initialize() launches
 * _initialize, which restores the current location, waits for the user data's load and fetches.
 * Later calls go to _followAccount, which fetches again or empties the list when the effective
 * user id moves. Every add, update and delete runs through _write, which holds isLoading around
 * its steps and ends with a fresh fetch. _fetchedFor marks the latest fetch, so an answer for an
 * account that is no longer current is dropped. A fetch that finds the stored current location
 * missing from the account's list clears it.
 */
#include "providers/locations_provider.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/field_delete.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences_store.h"
#include "providers/user_data_provider.h"
#include "providers/user_data_wait.h"
#include "toolkit/coro.h"

#include <QDateTime>
#include <QDebug>

namespace {

// The collection name and the preference keys of the current location. Latitude and longitude are
// only removed in this file, never written.
const QString kLocations = QStringLiteral("locations");
const QString kCurrentLocationId = QStringLiteral("currentLocationId");
const QString kCurrentLocationName = QStringLiteral("currentLocationName");
const QString kCurrentLocationAddress = QStringLiteral("currentLocationAddress");
const QString kCurrentLocationLatitude = QStringLiteral("currentLocationLatitude");
const QString kCurrentLocationLongitude = QStringLiteral("currentLocationLongitude");

// Absent and empty both count as no text. An empty address is therefore not written on add, and it
// deletes the field on update.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The preferences store answers whether a change reached the disk; one that did not fails.
void requireSaved(bool saved)
{
    if (!saved)
        throw AppException(QStringLiteral("The preferences could not be saved"));
}

} // namespace

LocationsProvider::LocationsProvider(QObject *parent)
    : LocationsProvider(platform::Firestore::instance(), &platform::PreferencesStore::instance(),
                        parent)
{}

LocationsProvider::LocationsProvider(platform::Firestore *firestore,
                                     platform::PreferencesStore *preferences, QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _firestore(firestore)
    , _preferences(preferences)
{}

LocationsProvider::~LocationsProvider() = default;

// The pointer is replaced on every call, so _followAccount and later fetches read the latest user
// data.
void LocationsProvider::initialize(UserDataProvider *userData)
{
    _userData = userData;
    // Already initialised with an account: the call only follows the account. After an
    // initialisation that found none, _initializeAgain makes this call run the whole
    // initialisation again.
    if (_isInitialized && !_initializeAgain) {
        _followAccount();
        return;
    }
    _isInitialized = true;
    _initializeAgain = false;
    toolkit::launch(this, _initialize());
}

void LocationsProvider::_followAccount()
{
    // A load under way ends with a notification of its own; until then the list stays.
    if (!_userData || _userData->isLoading())
        return;
    const std::optional<QString> owner = _effectiveUserId();
    // Same account as the latest fetch, including none and none. Nothing to do, so repeated
    // notifications do not fetch again.
    if (owner == _fetchedFor)
        return;
    if (!owner) {
        // Signed out: no account's locations. The desk's current location stays stored; the
        // next account's list decides whether it is one of its own.
        _fetchedFor.reset();
        _accountId.reset();
        _locations.clear();
        _error.reset();
        _isLoading = false;
        notifyListeners();
        return;
    }
    qInfo().noquote() << "The signed-in account changed, loading its locations";
    toolkit::launch(this, fetchLocations());
}

// It answers true only when the loaded list belongs to the present account. With account A loaded
// as ids x and y, "z" gives true and "x" gives false. While a fetch is under way, or with nobody
// signed in, the answer is false.
bool LocationsProvider::isForeignLocation(const QString &id) const
{
    const std::optional<QString> owner = _effectiveUserId();
    if (!owner || _accountId != owner)
        return false;
    for (const Location &location : _locations) {
        if (location.id() == id)
            return false;
    }
    return true;
}

std::optional<QString> LocationsProvider::_effectiveUserId() const
{
    if (!_userData)
        return std::nullopt;
    return _userData->effectiveUserId();
}

QCoro::Task<> LocationsProvider::_initialize()
{
    // The coroutine may resume after the provider is deleted. self is null then, and each
    // resumption checks it before touching members.
    QPointer<LocationsProvider> self(this);
    // Runs before the wait, so a stored current location shows even while the user data is still
    // loading.
    _restoreCurrentLocation();
    auto wait = waitForUserDataLoad(_userData, this);
    co_await wait;
    if (!self)
        co_return;
    // No account after the load: the list is emptied and the next initialize() starts over.
    if (!_effectiveUserId()) {
        _locations.clear();
        _isLoading = false;
        _initializeAgain = true;
        notifyListeners();
        co_return;
    }
    // The user data's notification may have started this account's fetch already.
    if (_fetchedFor == _effectiveUserId())
        co_return;
    auto fetch = fetchLocations();
    co_await fetch;
}

void LocationsProvider::_restoreCurrentLocation()
{
    try {
        const std::optional<QString> id = _preferences->getString(kCurrentLocationId);
        const std::optional<QString> name = _preferences->getString(kCurrentLocationName);
        if (id && name) {
            _currentLocationId = id;
            _currentLocationName = name;
            Q_EMIT currentLocationStream(id);
            notifyListeners();
            qInfo().noquote()
                << QStringLiteral("Loaded current location from prefs: %1 (%2)").arg(*name, *id);
        } else {
            qInfo().noquote() << "No current location found in preferences";
        }
    } catch (...) {
        qWarning().noquote() << "Error loading current location from preferences:"
                             << errorText(std::current_exception());
    }
}

// _fetchedFor is set before any await. A later fetch for another account overwrites it, and this
// fetch then discards its answer when it returns.
QCoro::Task<> LocationsProvider::fetchLocations()
{
    QPointer<LocationsProvider> self(this);
    const std::optional<QString> owner = _effectiveUserId();
    _fetchedFor = owner;
    // The list is claimed for no account until the answer arrives, so isForeignLocation() answers
    // false during the fetch.
    _accountId.reset();
    if (!owner) {
        _locations.clear();
        _error.reset();
    } else {
        _isLoading = true;
        notifyListeners();
        try {
            // _firestore is a QPointer. A missing store becomes an ordinary failure, caught below
            // and recorded in error().
            if (!_firestore)
                throw AppException(QStringLiteral("The document store is not available."));
            auto query = _firestore->collection(kLocations)
                             .whereEqualTo(QStringLiteral("userId"), *owner)
                             .orderBy(QStringLiteral("created"), true)
                             .get();
            const platform::QuerySnapshot snapshot = co_await query;
            if (!self)
                co_return;
            QList<Location> locations;
            for (const platform::DocumentSnapshot &document : snapshot.docs)
                locations.append(Location::fromFirestore(document.data(), document.id()));
            // A fetch overtaken by another account's (a sign-in meanwhile) drops its answer.
            if (_fetchedFor != owner)
                co_return;
            _locations = locations;
            _accountId = owner;
            _error.reset();
            // A stored current location that is not among the account's is cleared. If clearing
            // fails, the catch below records error() and empties the list.
            if (_currentLocationId) {
                const Location *current = nullptr;
                for (const Location &location : _locations) {
                    if (location.id() == *_currentLocationId)
                        current = &location;
                }
                if (!current) {
                    qInfo().noquote() << "Current location no longer exists, clearing selection";
                    auto clearing = clearCurrentLocation();
                    co_await clearing;
                    if (!self)
                        co_return;
                } else {
                    qInfo().noquote() << "Current location verified:" << current->name();
                }
            }
        } catch (...) {
            // The provider is gone, so the failure is dropped without touching members.
            if (!self)
                co_return;
            const QString cause = errorText(std::current_exception());
            qWarning().noquote() << "Error fetching locations:" << cause;
            _locations.clear();
            // An empty list with error() set means the list is unknown, not that the account has
            // no locations.
            _error = QStringLiteral("Failed to fetch locations: ") + cause;
        }
        _isLoading = false;
    }
    notifyListeners();
}

// Checks for an account before anything else, so that case throws with isLoading untouched. A
// failure of the steps is held until isLoading is reset and listeners are told, then rethrown to
// the caller. If the provider was deleted meanwhile, the failure is rethrown without touching
// members.
QCoro::Task<> LocationsProvider::_write(QString action, std::function<QCoro::Task<>()> steps)
{
    if (!_effectiveUserId())
        throw AppException(QStringLiteral("Effective user ID not available"));
    QPointer<LocationsProvider> self(this);
    _isLoading = true;
    notifyListeners();
    std::exception_ptr failure;
    try {
        auto run = steps();
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure)
        qWarning().noquote() << QStringLiteral("Error %1 location:").arg(action)
                             << errorText(failure);
    _isLoading = false;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> LocationsProvider::addLocation(QString name, std::optional<QString> address)
{
    auto steps = [this, name, address]() -> QCoro::Task<> {
        QPointer<LocationsProvider> self(this);
        // userId is the effective user id at the time of the write. created is in milliseconds
        // since the epoch.
        QVariantMap data{{QStringLiteral("name"), name},
                         {QStringLiteral("userId"), _effectiveUserId().value_or(QString())},
                         {QStringLiteral("created"), QDateTime::currentMSecsSinceEpoch()}};
        if (hasText(address))
            data.insert(QStringLiteral("address"), *address);
        // Adds the document and then fetches again, so the new location reaches the list in the
        // store's order rather than being inserted locally.
        auto add = _firestore->collection(kLocations).add(data);
        co_await add;
        if (!self)
            co_return;
        auto fetch = fetchLocations();
        co_await fetch;
    };
    auto write = _write(QStringLiteral("adding"), steps);
    co_await write;
}

QCoro::Task<> LocationsProvider::updateLocation(QString id, QString name,
                                                std::optional<QString> address)
{
    auto steps = [this, id, name, address]() -> QCoro::Task<> {
        QPointer<LocationsProvider> self(this);
        // A cleared address deletes the stored field rather than leaving the old value in place.
        const QVariantMap data{{QStringLiteral("name"), name},
                               {QStringLiteral("userId"), _effectiveUserId().value_or(QString())},
                               {QStringLiteral("updated"), QDateTime::currentMSecsSinceEpoch()},
                               {QStringLiteral("address"),
                                hasText(address) ? QVariant(*address) : platform::deleteField()}};
        auto update = _firestore->collection(kLocations).doc(id).update(data);
        co_await update;
        if (!self)
            co_return;
        // The stored name and address of the current location follow the edit, and this happens
        // before the fetch.
        if (isCurrentLocation(id)) {
            auto select = setCurrentLocation(id, name, address);
            co_await select;
            if (!self)
                co_return;
        }
        auto fetch = fetchLocations();
        co_await fetch;
    };
    auto write = _write(QStringLiteral("updating"), steps);
    co_await write;
}

QCoro::Task<> LocationsProvider::deleteLocation(QString id)
{
    auto steps = [this, id]() -> QCoro::Task<> {
        QPointer<LocationsProvider> self(this);
        // The current location is cleared first. If clearing throws, the document is not removed.
        if (isCurrentLocation(id)) {
            auto clearing = clearCurrentLocation();
            co_await clearing;
            if (!self)
                co_return;
        }
        auto remove = _firestore->collection(kLocations).doc(id).remove();
        co_await remove;
        if (!self)
            co_return;
        auto fetch = fetchLocations();
        co_await fetch;
    };
    auto write = _write(QStringLiteral("deleting"), steps);
    co_await write;
}

QCoro::Task<> LocationsProvider::setCurrentLocation(QString id, QString name,
                                                    std::optional<QString> address)
{
    QPointer<LocationsProvider> self(this);
    std::exception_ptr failure;
    try {
        // The writes run one after another, and the first one that fails or does not reach the
        // disk stops the rest. Keys written before it stay changed while the in-memory choice
        // keeps its old value.
        auto writeId = _preferences->setString(kCurrentLocationId, id);
        requireSaved(co_await writeId);
        auto writeName = _preferences->setString(kCurrentLocationName, name);
        requireSaved(co_await writeName);
        if (hasText(address)) {
            auto writeAddress = _preferences->setString(kCurrentLocationAddress, *address);
            requireSaved(co_await writeAddress);
        } else {
            auto removeAddress = _preferences->remove(kCurrentLocationAddress);
            requireSaved(co_await removeAddress);
        }
        // Stored coordinates are removed, so none from an earlier choice stay with the new one.
        auto removeLatitude = _preferences->remove(kCurrentLocationLatitude);
        requireSaved(co_await removeLatitude);
        auto removeLongitude = _preferences->remove(kCurrentLocationLongitude);
        requireSaved(co_await removeLongitude);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = errorText(failure);
        qWarning().noquote() << "Error setting current location:" << text;
        // Thrown even when the provider was deleted meanwhile, since the failure goes to the
        // caller and not to members.
        throw AppException(QStringLiteral("Failed to set current location: ") + text);
    }
    if (!self)
        co_return;
    _currentLocationId = id;
    _currentLocationName = name;
    // The signal carries the new id, and listeners are told after it.
    Q_EMIT currentLocationStream(_currentLocationId);
    notifyListeners();
    qInfo().noquote() << QStringLiteral("Successfully set current location: %1 (%2)").arg(name, id);
}

QCoro::Task<> LocationsProvider::clearCurrentLocation()
{
    QPointer<LocationsProvider> self(this);
    std::exception_ptr failure;
    try {
        // Every key of the current location is removed, coordinates included. The first failure
        // stops the loop and keeps the in-memory choice.
        const QStringList keys{kCurrentLocationId, kCurrentLocationName, kCurrentLocationAddress,
                               kCurrentLocationLatitude, kCurrentLocationLongitude};
        for (const QString &key : keys) {
            auto removal = _preferences->remove(key);
            requireSaved(co_await removal);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = errorText(failure);
        qWarning().noquote() << "Error clearing current location:" << text;
        throw AppException(QStringLiteral("Failed to clear current location: ") + text);
    }
    if (!self)
        co_return;
    _currentLocationId.reset();
    _currentLocationName.reset();
    Q_EMIT currentLocationStream(std::nullopt);
    notifyListeners();
    qInfo().noquote() << "Successfully cleared current location";
}

bool LocationsProvider::isCurrentLocation(const QString &id) const
{
    return _currentLocationId && *_currentLocationId == id;
}
