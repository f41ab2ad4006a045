#pragma once

#include "platform/firestore/document_snapshot.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace platform {

class Firestore;
class ListenerRegistration;
class BackendException;

// A query over one collection: filters (joined by AND), ordering, a limit and a start-after
// cursor. Builders return a changed copy. Results are ordered by the given fields and then by
// the document's path. The awaitable calls throw BackendException.
class Query
{
public:
    enum class Op {
        Equal,
        NotEqual,
        LessThan,
        LessThanOrEqual,
        GreaterThan,
        GreaterThanOrEqual,
        ArrayContains,
        ArrayContainsAny,
        In,
        NotIn,
    };

    Query() = default;
    Query(Firestore *firestore, QString collectionPath);

    Query where(const QString &field, Op op, const QVariant &value) const;
    Query whereEqualTo(const QString &field, const QVariant &value) const
    {
        return where(field, Op::Equal, value);
    }
    Query orderBy(const QString &field, bool descending = false) const;
    Query limit(int count) const;
    // Starts after `document`: its values of the ordering fields, then its path.
    Query startAfterDocument(const DocumentSnapshot &document) const;
    // Starts after these values of the ordering fields.
    Query startAfter(const QVariantList &values) const;

    QCoro::Task<QuerySnapshot> get() const;
    // How many documents match (the limit applies).
    QCoro::Task<qint64> count() const;
    // Live results: at once, then on every change of the matching documents; see
    // DocumentReference::snapshots.
    ListenerRegistration *snapshots(QObject *context,
                                    std::function<void(const QuerySnapshot &)> onSnapshot,
                                    std::function<void(const BackendException &)> onError = {},
                                    int intervalMs = 0) const;

    const QString &collectionPath() const { return _collectionPath; }
    Firestore *firestore() const { return _firestore; }
    // The call argument the document-store bridge reads.
    QVariantMap toArgument() const;

protected:
    Firestore *_firestore = nullptr;
    QString _collectionPath;

private:
    struct Filter
    {
        QString field;
        Op op;
        QVariant value;
    };
    struct Order
    {
        QString field;
        bool descending;
    };
    QList<Filter> _filters;
    QList<Order> _orderBy;
    std::optional<int> _limit;
    QVariantList _startAfter;
};

} // namespace platform
