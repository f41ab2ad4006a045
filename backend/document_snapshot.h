#pragma once

#include "backend/timestamp.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace backend {

// One document as read: its path below the documents root, whether it exists, its fields and
// the store's times (zero for a missing document). `fromCache`: answered by the local cache
// while the store was unreachable; `hasPendingWrites`: shows local writes the store has not
// acknowledged yet.
struct DocumentSnapshot
{
    QString path;
    bool exists = false;
    QVariantMap data;
    Timestamp createTime;
    Timestamp updateTime;
    bool fromCache = false;
    bool hasPendingWrites = false;

    QString id() const { return path.section(QLatin1Char('/'), -1); }
    friend bool operator==(const DocumentSnapshot &, const DocumentSnapshot &) = default;
};

// The documents a query matched, in the query's order, and when the store read them.
struct QuerySnapshot
{
    QList<DocumentSnapshot> documents;
    Timestamp readTime;

    // Equal results, whatever the read time.
    bool sameDocuments(const QuerySnapshot &other) const { return documents == other.documents; }
};

} // namespace backend

Q_DECLARE_METATYPE(backend::DocumentSnapshot)
Q_DECLARE_METATYPE(backend::QuerySnapshot)
