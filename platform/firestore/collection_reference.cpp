/*
 * Turns a collection path into document references. doc(id) appends the id to the path, doc()
 * draws an id locally, and add() has the bridge write a new document and wraps the path it
 * answers.
 */
#include "platform/firestore/collection_reference.h"

#include "platform/firestore/firestore.h"

#include <QRandomGenerator>

namespace platform {

CollectionReference::CollectionReference(Firestore *firestore, QString path)
    : Query(firestore, std::move(path))
{
}

DocumentReference CollectionReference::doc(const QString &id) const
{
    return DocumentReference(_firestore, _collectionPath + QLatin1Char('/') + id);
}

DocumentReference CollectionReference::doc() const
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    // Each of the 20 characters is drawn from the 62 letters and digits by the system random
    // generator, without asking the service.
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return doc(id);
}

QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const
{
    QVariantMap arguments{{QStringLiteral("collection"), _collectionPath},
                          {QStringLiteral("data"), std::move(data)}};
    const engine::EncodableValue result = co_await _firestore->invoke("add", std::move(arguments));
    const auto *path = result.getIf<std::string>();
    // A non-string answer gives a reference with an empty path rather than an error.
    co_return DocumentReference(_firestore, path ? QString::fromStdString(*path) : QString());
}

} // namespace platform
