#pragma once

#include <QObject>
#include <QPointer>

namespace platform {
class Auth;
class Firestore;
} // namespace platform

class CardReaderProvider;
class LocationsProvider;
class MembershipPlansProvider;
class TemplatesProvider;
class UserDataProvider;

// The shared state objects of the application's root. Each is created at its first use and
// kept (owned by this object) for the rest of the run. Every change notification of the user
// data calls initialize(userData) on the locations and templates objects that exist; each of
// those also gets it once when it is created.
//
// Main thread only.
class AppProviders : public QObject
{
    Q_OBJECT
public:
    // Over the process's Auth and Firestore instances (null: Auth::instance(),
    // Firestore::instance(), looked up when the first provider that needs them is made). They
    // must outlive this object.
    explicit AppProviders(platform::Auth *auth = nullptr, platform::Firestore *firestore = nullptr,
                          QObject *parent = nullptr);
    ~AppProviders() override;

    // The process's object: the one installed with setInstance(), else one made at the first
    // call and owned by the application object.
    static AppProviders *instance();
    // Makes `providers` the process's object (tests). Ownership stays with the caller; null
    // goes back to a default one made at the next instance() call.
    static void setInstance(AppProviders *providers);

    CardReaderProvider *cardReader();
    UserDataProvider *userData();
    LocationsProvider *locations();
    TemplatesProvider *templates();
    MembershipPlansProvider *membershipPlans();

private:
    void _onUserDataChanged();

    QPointer<platform::Auth> _auth;
    QPointer<platform::Firestore> _firestore;
    CardReaderProvider *_cardReader = nullptr;
    UserDataProvider *_userData = nullptr;
    LocationsProvider *_locations = nullptr;
    TemplatesProvider *_templates = nullptr;
    MembershipPlansProvider *_membershipPlans = nullptr;
};
