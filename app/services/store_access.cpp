#include "services/store_access.h"

#include "models/app_exception.h"
#include "platform/auth/auth.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"

StoreAccess::StoreAccess(platform::Firestore *firestore, platform::Auth *auth, Clock clock)
    : _firestore(firestore)
    , _processStore(firestore == nullptr)
    , _auth(auth)
    , _processAuth(auth == nullptr)
    , _clock(std::move(clock))
{}

platform::Firestore *StoreAccess::store() const
{
    platform::Firestore *store =
        _processStore ? platform::Firestore::instance() : _firestore.data();
    if (!store)
        throw AppException(QStringLiteral("The document store is not available"));
    return store;
}

platform::DocumentReference StoreAccess::document(const QString &collection,
                                                  const QString &id) const
{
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

QDateTime StoreAccess::now() const
{
    return _clock ? _clock() : QDateTime::currentDateTime();
}
