#pragma once

#include "platform/firestore/document_snapshot.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>

namespace platform {

class CollectionReference;
class Firestore;
class ListenerRegistration;
class BackendException;

// A document by its path below the documents root ("members/m1"). A cheap value; also a field
// value (QVariant::fromValue) that the store keeps as a reference. The Firestore it came from
// must outlive it. The awaitable calls throw BackendException.
class DocumentReference
{
public:
    DocumentReference() = default;
    DocumentReference(Firestore *firestore, QString path);

    QString id() const { return _path.section(QLatin1Char('/'), -1); }
    const QString &path() const { return _path; }
    CollectionReference parent() const;
    CollectionReference collection(const QString &collectionPath) const;
    Firestore *firestore() const { return _firestore; }

    QCoro::Task<DocumentSnapshot> get() const;
    // Replaces the document; with `merge` only the given fields (deleteField() removes one).
    QCoro::Task<void> set(QVariantMap data, bool merge = false) const;
    // Changes fields by dotted path; fails with NOT_FOUND when the document is missing. A
    // backquoted segment is one field name (quotedFieldName() in field_name.h).
    QCoro::Task<void> update(QVariantMap data) const;
    QCoro::Task<void> remove() const;

    // Live snapshots: the current document at once, then on every change, polled every
    // `intervalMs` (0: the default second). `onError` gets each outage; the listener goes on
    // and reports the document again when the service answers. The registration belongs to
    // `context`; deleting either ends the listener.
    ListenerRegistration *snapshots(QObject *context,
                                    std::function<void(const DocumentSnapshot &)> onSnapshot,
                                    std::function<void(const BackendException &)> onError = {},
                                    int intervalMs = 0) const;

    friend bool operator==(const DocumentReference &a, const DocumentReference &b)
    {
        return a._path == b._path;
    }

private:
    Firestore *_firestore = nullptr;
    QString _path;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::DocumentReference)
