#pragma once

#include "platform/firestore/document_reference.h"
#include "platform/firestore/query.h"

namespace platform {

// A collection by its path ("members", "users/u1/settings"); queries all its documents.
class CollectionReference : public Query
{
public:
    CollectionReference() = default;
    CollectionReference(Firestore *firestore, QString path);

    QString id() const { return _collectionPath.section(QLatin1Char('/'), -1); }
    const QString &path() const { return _collectionPath; }
    DocumentReference doc(const QString &id) const;
    // A new document reference with a generated 20-character id (nothing is written).
    DocumentReference doc() const;
    // Writes a new document under a generated id.
    QCoro::Task<DocumentReference> add(QVariantMap data) const;
};

} // namespace platform
