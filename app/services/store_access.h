#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Auth;
class DocumentReference;
class Firestore;
} // namespace platform

// The handles a document-store service works with: the store, the sign-in and the clock that
// gives "now". A cheap value that a running task keeps a copy of, so the service that made it
// may be gone. A null store or sign-in means the process's instance, looked up at each use.
//
// Event-loop thread only. A store or sign-in given explicitly is watched: once it is destroyed
// store() fails and signInId() gives none.
class StoreAccess
{
public:
    // Gives "now"; an empty clock is the system clock.
    using Clock = std::function<QDateTime()>;

    explicit StoreAccess(platform::Firestore *firestore = nullptr, platform::Auth *auth = nullptr,
                         Clock clock = {});

    // Never null; throws AppException "The document store is not available" when the store
    // given at construction is gone.
    platform::Firestore *store() const;
    // The document `id` of the top-level collection. Throws AppException "Invalid document id: "
    // for an empty id or one with a "/", which would name another document or collection.
    platform::DocumentReference document(const QString &collection, const QString &id) const;
    // The signed-in login's own uid; none while nobody is signed in.
    std::optional<QString> signInId() const;
    QDateTime now() const;

private:
    QPointer<platform::Firestore> _firestore;
    bool _processStore = false;
    QPointer<platform::Auth> _auth;
    bool _processAuth = false;
    Clock _clock;
};
