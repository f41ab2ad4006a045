/*
 * Holds one document as read and resolves dotted field paths against its nested maps. reference()
 * rebuilds a DocumentReference from the stored Firestore pointer and path.
 */
#include "platform/firestore/document_snapshot.h"

#include "platform/firestore/document_reference.h"

namespace platform {

DocumentSnapshot::DocumentSnapshot(Firestore *firestore, QString path, bool exists,
                                   QVariantMap data, Timestamp createTime, Timestamp updateTime,
                                   SnapshotMetadata metadata)
    : _firestore(firestore)
    , _path(std::move(path))
    , _exists(exists)
    , _data(std::move(data))
    , _createTime(createTime)
    , _updateTime(updateTime)
    , _metadata(metadata)
{
}

DocumentReference DocumentSnapshot::reference() const
{
    return DocumentReference(_firestore, _path);
}

QVariant DocumentSnapshot::get(const QString &fieldPath) const
{
    QVariant current = _data;
    // Walks one segment per level: "address.city" looks up "address", then "city" inside that map.
    // A non-map value midway or a missing key gives an invalid QVariant.
    for (const QString &part : fieldPath.split(QLatin1Char('.'))) {
        if (current.userType() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = current.toMap();
        auto it = map.find(part);
        if (it == map.end())
            return {};
        current = *it;
    }
    return current;
}

} // namespace platform
