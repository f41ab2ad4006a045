/*
 * Maps each document operation onto one bridge call made through the owning Firestore. The path
 * goes as "path" for reads and writes and as "document" for listeners. parent() and collection()
 * only slice or extend the path string.
 */
#include "platform/firestore/document_reference.h"

#include "platform/firestore/backend_exception.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/listener_registration.h"

namespace platform {

DocumentReference::DocumentReference(Firestore *firestore, QString path)
    : _firestore(firestore)
    , _path(std::move(path))
{
}

CollectionReference DocumentReference::parent() const
{
    // Drops the last segment, e.g. "users/u1" gives the collection "users".
    return CollectionReference(_firestore, _path.section(QLatin1Char('/'), 0, -2));
}

CollectionReference DocumentReference::collection(const QString &collectionPath) const
{
    return CollectionReference(_firestore, _path + QLatin1Char('/') + collectionPath);
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    QVariantMap arguments{{QStringLiteral("path"), _path}};
    const engine::EncodableValue result = co_await _firestore->invoke("get", std::move(arguments));
    const auto *custom = result.getIf<engine::CustomEncodableValue>();
    // The snapshot comes wrapped in a custom encodable value. Any other payload becomes an
    // INTERNAL BackendException instead of a default snapshot.
    const auto *snapshot = custom ? std::any_cast<DocumentSnapshot>(&custom->value) : nullptr;
    if (!snapshot)
        throw BackendException(QStringLiteral("firestore"), QStringLiteral("INTERNAL"),
                               QStringLiteral("internal"), QStringLiteral("The answer is not a snapshot."));
    co_return *snapshot;
}

QCoro::Task<void> DocumentReference::set(QVariantMap data, bool merge) const
{
    QVariantMap arguments{{QStringLiteral("path"), _path},
                          {QStringLiteral("data"), std::move(data)},
                          {QStringLiteral("merge"), merge}};
    // Only the call's failure matters here; the answer value is dropped.
    co_await _firestore->invoke("set", std::move(arguments));
}

QCoro::Task<void> DocumentReference::update(QVariantMap data) const
{
    QVariantMap arguments{{QStringLiteral("path"), _path}, {QStringLiteral("data"), std::move(data)}};
    co_await _firestore->invoke("update", std::move(arguments));
}

QCoro::Task<void> DocumentReference::remove() const
{
    QVariantMap arguments{{QStringLiteral("path"), _path}};
    co_await _firestore->invoke("delete", std::move(arguments));
}

ListenerRegistration *DocumentReference::snapshots(
    QObject *context, std::function<void(const DocumentSnapshot &)> onSnapshot,
    std::function<void(const BackendException &)> onError, int intervalMs) const
{
    // Only the document path is passed; Firestore::listen adds the poll interval and ties the
    // registration to `context`.
    return _firestore->listen(
        context, {{QStringLiteral("document"), _path}}, intervalMs,
        [onSnapshot](const engine::EncodableValue &event) {
            const auto *custom = event.getIf<engine::CustomEncodableValue>();
            // Events that carry no snapshot are dropped silently, so onSnapshot only ever sees
            // decoded documents.
            if (const auto *snapshot = custom ? std::any_cast<DocumentSnapshot>(&custom->value) : nullptr)
                onSnapshot(*snapshot);
        },
        std::move(onError));
}

} // namespace platform
