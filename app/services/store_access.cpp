/*
 * Holds the handles a document-store service uses, and resolves each one at the moment of use. The
 * constructor records which handles were given as null; those are fetched from the process-wide
 * instances at every call. Explicitly given handles are held in QPointers, so once they are
 * destroyed they read as null instead of dangling.
 */
#include "services/store_access.h"

#include "models/app_exception.h"
#include "platform/auth/auth.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "providers/user_data_wait.h"

// Each flag records a null argument once. An explicit handle that is destroyed later is never
// replaced by the process instance.
StoreAccess::StoreAccess(platform::Firestore *firestore, platform::Auth *auth, Clock clock,
                         UserDataProvider *userData)
    : _firestore(firestore)
    , _processStore(firestore == nullptr)
    , _auth(auth)
    , _processAuth(auth == nullptr)
    , _clock(std::move(clock))
    , _userData(userData)
    , _processUserData(userData == nullptr)
{}

platform::Firestore *StoreAccess::store() const
{
    platform::Firestore *store =
        _processStore ? platform::Firestore::instance() : _firestore.data();
    // Null here means either the process has no store or the explicit one was destroyed.
    if (!store)
        throw AppException(QStringLiteral("The document store is not available"));
    return store;
}

platform::DocumentReference StoreAccess::document(const QString &collection,
                                                  const QString &id) const
{
    // Rejected because an empty id or one containing "/" would not address one document of
    // `collection`.
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        throw AppException(QStringLiteral("Invalid document id: \"") + id + QLatin1Char('"'));
    return store()->collection(collection).doc(id);
}

std::optional<QString> StoreAccess::signInId() const
{
    platform::Auth *auth = _processAuth ? platform::Auth::instance() : _auth.data();
    if (!auth)
        return std::nullopt;
    const std::optional<platform::AuthUser> user = auth->currentUser();
    if (!user)
        return std::nullopt;
    return user->uid;
}

UserDataProvider *StoreAccess::_accountUserData() const
{
    return _processUserData ? AppProviders::instance()->userData() : _userData.data();
}

std::optional<QString> StoreAccess::accountId() const
{
    const UserDataProvider *userData = _accountUserData();
    return userData ? userData->effectiveUserId() : std::nullopt;
}

// Returns at once when there is no user data or nothing is pending. Otherwise it waits, bounded by
// 10 s, with the user data also serving as the wait's context.
QCoro::Task<> StoreAccess::waitForAccount() const
{
    UserDataProvider *userData = _accountUserData();
    if (!userData || !userData->isLoadPending())
        co_return;
    auto wait = waitForUserDataLoad(userData, userData, std::chrono::seconds(10));
    co_await std::move(wait);
}

QDateTime StoreAccess::now() const
{
    // An empty Clock falls back to the system's local time.
    return _clock ? _clock() : QDateTime::currentDateTime();
}
