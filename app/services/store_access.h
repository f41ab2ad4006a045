#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class UserDataProvider;

namespace platform {
class Auth;
class DocumentReference;
class Firestore;
} // namespace platform

// The handles a document-store service works with: the store, the sign-in, the account's user
// data and the clock that gives "now". A cheap value that a running task keeps a copy of, so the
// service that made it may be gone. A null store, sign-in or user data means the process's
// instance (the application root's user data), looked up at each use.
//
// Event-loop thread only. A store, sign-in or user data given explicitly is watched: once it is
// destroyed store() fails and signInId() and accountId() give none.
class StoreAccess
{
public:
    // Gives "now"; an empty clock is the system clock.
    using Clock = std::function<QDateTime()>;

    explicit StoreAccess(platform::Firestore *firestore = nullptr, platform::Auth *auth = nullptr,
                         Clock clock = {}, UserDataProvider *userData = nullptr);

    // Never null; throws AppException "The document store is not available" when the store
    // given at construction is gone.
    platform::Firestore *store() const;
    // The document `id` of the top-level collection. Throws AppException "Invalid document id: "
    // for an empty id or one with a "/", which would name another document or collection.
    platform::DocumentReference document(const QString &collection, const QString &id) const;
    // The signed-in login's own uid; none while nobody is signed in.
    std::optional<QString> signInId() const;
    // The owning account's id (the effective user id of the loaded user data), which keys the
    // account's data: for an employee login the owner's id, not signInId(). None while no
    // account is loaded.
    std::optional<QString> accountId() const;
    // Completes once the user data of the present sign-in is no longer loading or about to (at
    // most 10 s), so that accountId() then answers for it.
    QCoro::Task<> waitForAccount() const;
    QDateTime now() const;

private:
    UserDataProvider *_accountUserData() const;

    QPointer<platform::Firestore> _firestore;
    bool _processStore = false;
    QPointer<platform::Auth> _auth;
    bool _processAuth = false;
    Clock _clock;
    QPointer<UserDataProvider> _userData;
    bool _processUserData = false;
};
