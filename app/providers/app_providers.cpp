/*
 * Builds the application's shared providers on demand and keeps one process-wide AppProviders:
 * either the one a caller installed, or a default one parented to the application object. Each
 * accessor creates its provider at its first call, parented to this object. The user data,
 * locations and templates providers use the Auth and Firestore given to the constructor, or the
 * process's instances when none were given. Locations and templates are initialised against
 * userData() when they are made, so the user data always exists before them. The one listener
 * registered on the user data initialises again whichever of the two already exist.
 */
#include "providers/app_providers.h"

#include "platform/auth/auth.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences_store.h"
#include "providers/locations_provider.h"
#include "providers/membership_plans_provider.h"
#include "providers/reader_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"

#include <QCoreApplication>

namespace {

// The object that setInstance() installed. It is held in a QPointer, so it reads null once that
// object is destroyed, and instance() then falls back to the default one.
QPointer<AppProviders> &installed()
{
    static QPointer<AppProviders> providers;
    return providers;
}

// The default object that instance() makes. It is kept apart from the installed one, so clearing
// an installation returns to an existing default instead of making a second one.
QPointer<AppProviders> &made()
{
    static QPointer<AppProviders> providers;
    return providers;
}

} // namespace

AppProviders::AppProviders(platform::Auth *auth, platform::Firestore *firestore, QObject *parent)
    : QObject(parent)
    , _auth(auth)
    , _firestore(firestore)
{}

AppProviders::~AppProviders() = default;

AppProviders *AppProviders::instance()
{
    if (installed())
        return installed();
    // The application object deletes it. Before a QCoreApplication exists the parent is null.
    if (!made())
        made() = new AppProviders(nullptr, nullptr, QCoreApplication::instance());
    return made();
}

void AppProviders::setInstance(AppProviders *providers)
{
    installed() = providers;
}

CardReaderProvider *AppProviders::cardReader()
{
    if (!_cardReader)
        _cardReader = new CardReaderProvider(this);
    return _cardReader;
}

UserDataProvider *AppProviders::userData()
{
    if (!_userData) {
        platform::Auth *auth = _auth ? _auth.data() : platform::Auth::instance();
        platform::Firestore *firestore =
            _firestore ? _firestore.data() : platform::Firestore::instance();
        _userData = new UserDataProvider(auth, firestore, this);
        // Registered only once, when the user data is made, so each change of the user data
        // reaches _onUserDataChanged exactly once.
        _userData->addListener([this] { _onUserDataChanged(); }, this);
    }
    return _userData;
}

LocationsProvider *AppProviders::locations()
{
    if (!_locations) {
        platform::Firestore *firestore =
            _firestore ? _firestore.data() : platform::Firestore::instance();
        _locations =
            new LocationsProvider(firestore, &platform::PreferencesStore::instance(), this);
        // userData() makes the user data first if it does not exist yet.
        _locations->initialize(userData());
    }
    return _locations;
}

TemplatesProvider *AppProviders::templates()
{
    if (!_templates) {
        platform::Firestore *firestore =
            _firestore ? _firestore.data() : platform::Firestore::instance();
        _templates = new TemplatesProvider(firestore, this);
        _templates->initialize(userData());
    }
    return _templates;
}

MembershipPlansProvider *AppProviders::membershipPlans()
{
    if (!_membershipPlans)
        _membershipPlans = new MembershipPlansProvider(this);
    return _membershipPlans;
}

// Only the providers already made are told. One made later gets its first initialize() in its own
// accessor.
void AppProviders::_onUserDataChanged()
{
    if (_locations)
        _locations->initialize(_userData);
    if (_templates)
        _templates->initialize(_userData);
}
