#pragma once

#include "platform/firestore/document_reference.h"

#include <QVariantList>

#include <QCoro/QCoroTask>

namespace platform {

// Writes committed together: all of them or none. Throws BackendException from commit().
class WriteBatch
{
public:
    explicit WriteBatch(Firestore *firestore);

    WriteBatch &set(const DocumentReference &document, const QVariantMap &data, bool merge = false);
    WriteBatch &update(const DocumentReference &document, const QVariantMap &data);
    WriteBatch &remove(const DocumentReference &document);

    QCoro::Task<void> commit() const;

private:
    Firestore *_firestore;
    QVariantList _writes;
};

} // namespace platform
