#include "services/firestore_service.h"

#include "models/app_exception.h"
#include "models/store_fields.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/firestore.h"

namespace {

const QString kMembers = QStringLiteral("members");
using StoreField::kCreated;
using StoreField::kUserId;

} // namespace

FirestoreService::FirestoreService(StoreAccess access)
    : _access(std::move(access))
{}

QCoro::Task<platform::DocumentReference> FirestoreService::addMember(QVariantMap &member) const
{
    // A member belongs to the account, also when an employee's desk adds it: the members list
    // shows the account's members only.
    const std::optional<QString> userId = _access.signInId() ? _access.accountId() : std::nullopt;
    if (!userId)
        return _fail(QStringLiteral("User not logged in"));
    if (!member.contains(kUserId))
        member.insert(kUserId, *userId);
    if (!member.contains(kCreated))
        member.insert(kCreated, _access.now().toMSecsSinceEpoch());
    return _add(_access, member);
}

QCoro::Task<> FirestoreService::deleteMember(QString memberId) const
{
    return _delete(_access, std::move(memberId));
}

QCoro::Task<platform::DocumentReference> FirestoreService::_add(StoreAccess access,
                                                                QVariantMap member)
{
    // add() reads the collection again when the answer comes: it must outlive the call.
    const platform::CollectionReference members = access.store()->collection(kMembers);
    auto adding = members.add(std::move(member));
    co_return co_await std::move(adding);
}

QCoro::Task<> FirestoreService::_delete(StoreAccess access, QString memberId)
{
    const platform::DocumentReference member = access.document(kMembers, memberId);
    auto removing = member.remove();
    co_await std::move(removing);
}

QCoro::Task<platform::DocumentReference> FirestoreService::_fail(QString message)
{
    throw AppException(std::move(message));
    co_return {};
}
