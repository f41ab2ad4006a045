#pragma once

#include "platform/firestore/document_reference.h"
#include "services/store_access.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

// Adding and deleting the account's members ("members" documents). A new member is owned by the
// account (the effective user id of the loaded user data, for an employee login the owner's id)
// unless the caller set "userId" itself. Store
// failures reach the caller unchanged (BackendException).
//
// Event-loop thread only. The service is a cheap value; a running task keeps its own copy of the
// handles.
class FirestoreService
{
public:
    explicit FirestoreService(StoreAccess access = StoreAccess());

    // Fills in "userId" (the account's id) and "created" (now, in milliseconds) where `member`
    // has no such key, before this call returns, then adds the map to "members". The task gives
    // the new document's reference; it fails with AppException "User not logged in" (and
    // `member` is left as it was) while nobody is signed in or no account is loaded.
    QCoro::Task<platform::DocumentReference> addMember(QVariantMap &member) const;
    // Deletes members/<memberId>; AppException "Invalid document id: ..." for an id that names
    // no document of "members".
    QCoro::Task<> deleteMember(QString memberId) const;

private:
    static QCoro::Task<platform::DocumentReference> _add(StoreAccess access, QVariantMap member);
    static QCoro::Task<> _delete(StoreAccess access, QString memberId);
    static QCoro::Task<platform::DocumentReference> _fail(QString message);

    StoreAccess _access;
};
