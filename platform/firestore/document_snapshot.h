#pragma once

#include "platform/firestore/timestamp.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace platform {

class Firestore;
class DocumentReference;

// Whether a snapshot reflects writes not yet on the service, or a local cache. Every read of
// this client comes from the service, so both are false.
struct SnapshotMetadata
{
    bool hasPendingWrites = false;
    bool isFromCache = false;
    friend bool operator==(const SnapshotMetadata &, const SnapshotMetadata &) = default;
};

// One document as read. A missing document has exists() false and no data.
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(Firestore *firestore, QString path, bool exists, QVariantMap data,
                     Timestamp createTime, Timestamp updateTime, SnapshotMetadata metadata);

    QString id() const { return _path.section(QLatin1Char('/'), -1); }
    const QString &path() const { return _path; }
    DocumentReference reference() const;
    bool exists() const { return _exists; }
    const QVariantMap &data() const { return _data; }
    // A field by dotted path ("address.city"); an invalid QVariant when absent.
    QVariant get(const QString &fieldPath) const;
    Timestamp createTime() const { return _createTime; }
    Timestamp updateTime() const { return _updateTime; }
    SnapshotMetadata metadata() const { return _metadata; }

    friend bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b)
    {
        return a._path == b._path && a._exists == b._exists && a._data == b._data
            && a._updateTime == b._updateTime;
    }

private:
    Firestore *_firestore = nullptr;
    QString _path;
    bool _exists = false;
    QVariantMap _data;
    Timestamp _createTime;
    Timestamp _updateTime;
    SnapshotMetadata _metadata;
};

// The documents a query matched, in its order.
struct QuerySnapshot
{
    QList<DocumentSnapshot> docs;
    Timestamp readTime;

    qsizetype size() const { return docs.size(); }
    bool empty() const { return docs.isEmpty(); }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::DocumentSnapshot)
Q_DECLARE_METATYPE(platform::QuerySnapshot)
