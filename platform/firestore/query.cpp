/*
 * Describes a query over one collection; each builder copies the query and changes one part of the
 * copy. toArgument flattens the filters, ordering, limit and cursor into the map the host bridge
 * reads. get, count and snapshots send that map through Firestore, unpack the answer, and throw
 * BackendException when the answer is not of the expected kind.
 */
#include "platform/firestore/query.h"

#include "platform/firestore/backend_exception.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/listener_registration.h"

namespace platform {

namespace {

// These are the operator names the host receives. NotIn leaves the switch and gets "NOT_IN", and
// so does any value outside the enum.
const char *opName(Query::Op op)
{
    switch (op) {
    case Query::Op::Equal:
        return "EQUAL";
    case Query::Op::NotEqual:
        return "NOT_EQUAL";
    case Query::Op::LessThan:
        return "LESS_THAN";
    case Query::Op::LessThanOrEqual:
        return "LESS_THAN_OR_EQUAL";
    case Query::Op::GreaterThan:
        return "GREATER_THAN";
    case Query::Op::GreaterThanOrEqual:
        return "GREATER_THAN_OR_EQUAL";
    case Query::Op::ArrayContains:
        return "ARRAY_CONTAINS";
    case Query::Op::ArrayContainsAny:
        return "ARRAY_CONTAINS_ANY";
    case Query::Op::In:
        return "IN";
    case Query::Op::NotIn:
        break;
    }
    return "NOT_IN";
}

// These are the operators that the implied ordering in startAfterDocument is taken from.
bool isInequality(Query::Op op)
{
    return op == Query::Op::NotEqual || op == Query::Op::LessThan
        || op == Query::Op::LessThanOrEqual || op == Query::Op::GreaterThan
        || op == Query::Op::GreaterThanOrEqual || op == Query::Op::NotIn;
}

BackendException notAQuerySnapshot()
{
    return BackendException(QStringLiteral("firestore"), QStringLiteral("INTERNAL"),
                            QStringLiteral("internal"), QStringLiteral("The answer is not a query snapshot."));
}

// Gives null when the value is not a custom value or holds something other than a QuerySnapshot.
const QuerySnapshot *querySnapshotIn(const engine::EncodableValue &value)
{
    const auto *custom = value.getIf<engine::CustomEncodableValue>();
    return custom ? std::any_cast<QuerySnapshot>(&custom->value) : nullptr;
}

} // namespace

Query::Query(Firestore *firestore, QString collectionPath)
    : _firestore(firestore)
    , _collectionPath(std::move(collectionPath))
{
}

Query Query::where(const QString &field, Op op, const QVariant &value) const
{
    Query q = *this;
    q._filters.append({field, op, value});
    return q;
}

Query Query::orderBy(const QString &field, bool descending) const
{
    Query q = *this;
    q._orderBy.append({field, descending});
    return q;
}

Query Query::limit(int count) const
{
    Query q = *this;
    q._limit = count;
    return q;
}

Query Query::startAfter(const QVariantList &values) const
{
    Query q = *this;
    q._startAfter = values;
    return q;
}

// For example, with where("age", GreaterThan, 18) and no orderBy, a document at "users/u1" with
// age 30 gives the cursor [30, reference to users/u1].
Query Query::startAfterDocument(const DocumentSnapshot &document) const
{
    // The same ordering the host applies: the given one (or the first inequality field), then
    // the document path.
    QList<Order> order = _orderBy;
    if (order.isEmpty()) {
        for (const Filter &f : _filters) {
            if (isInequality(f.op)) {
                order.append({f.field, false});
                break;
            }
        }
    }
    QVariantList values;
    for (const Order &o : order) {
        // Values stop at a "__name__" ordering, because the document path is appended after the
        // loop anyway.
        if (o.field == QLatin1String("__name__"))
            break;
        values.append(document.get(o.field));
    }
    // The path is sent as a DocumentReference, so that it goes out under the reference tag.
    values.append(QVariant::fromValue(DocumentReference(_firestore, document.path())));
    return startAfter(values);
}

QVariantMap Query::toArgument() const
{
    QVariantList filters;
    for (const Filter &f : _filters)
        filters.append(QVariantMap{{QStringLiteral("field"), f.field},
                                   {QStringLiteral("op"), QString::fromLatin1(opName(f.op))},
                                   {QStringLiteral("value"), f.value}});
    QVariantList order;
    for (const Order &o : _orderBy)
        order.append(QVariantMap{{QStringLiteral("field"), o.field},
                                 {QStringLiteral("descending"), o.descending}});
    QVariantMap query{{QStringLiteral("collection"), _collectionPath},
                      {QStringLiteral("filters"), filters},
                      {QStringLiteral("orderBy"), order}};
    // The limit is sent only when one was set, and limit(0) counts as set.
    if (_limit)
        query.insert(QStringLiteral("limit"), *_limit);
    // An empty cursor is not sent, so startAfter with an empty list removes a cursor set earlier.
    if (!_startAfter.isEmpty())
        query.insert(QStringLiteral("startAfter"), _startAfter);
    return query;
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    QVariantMap arguments{{QStringLiteral("query"), toArgument()}};
    const engine::EncodableValue result = co_await _firestore->invoke("query", std::move(arguments));
    const QuerySnapshot *snapshot = querySnapshotIn(result);
    if (!snapshot)
        throw notAQuerySnapshot();
    co_return *snapshot;
}

QCoro::Task<qint64> Query::count() const
{
    QVariantMap arguments{{QStringLiteral("query"), toArgument()}};
    const engine::EncodableValue result = co_await _firestore->invoke("count", std::move(arguments));
    // An answer that is not an integer is reported with the same internal exception that get()
    // uses.
    if (!result.isInteger())
        throw notAQuerySnapshot();
    co_return result.toInt64();
}

ListenerRegistration *Query::snapshots(QObject *context,
                                       std::function<void(const QuerySnapshot &)> onSnapshot,
                                       std::function<void(const BackendException &)> onError,
                                       int intervalMs) const
{
    return _firestore->listen(
        context, {{QStringLiteral("query"), toArgument()}}, intervalMs,
        [onSnapshot](const engine::EncodableValue &event) {
            // Events that do not hold a QuerySnapshot are ignored, and onSnapshot is not called
            // for them.
            if (const QuerySnapshot *snapshot = querySnapshotIn(event))
                onSnapshot(*snapshot);
        },
        std::move(onError));
}

} // namespace platform
