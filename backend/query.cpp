/*
 * Builds queries over one collection and turns them into the store's structured-query JSON.
 * collection() splits a path into parent and collection id. effectiveOrder adds the implicit
 * ordering the store applies; startAfterDocument uses it to pick cursor values, and
 * toStructuredQuery uses it to write orderBy and check the cursor length. Operators map to and
 * from wire names through one table.
 */
#include "backend/query.h"

#include "backend/backend_error.h"
#include "backend/query_matcher.h"
#include "backend/reference_value.h"
#include "backend/value_json.h"

#include <QJsonArray>

namespace backend {

namespace {

struct OpName
{
    Query::Op op;
    const char *wire;
};

// Each operator appears exactly once, so opName and opFromName are inverse for every entry.
constexpr OpName kOps[] = {
    {Query::Op::Equal, "EQUAL"},
    {Query::Op::NotEqual, "NOT_EQUAL"},
    {Query::Op::LessThan, "LESS_THAN"},
    {Query::Op::LessThanOrEqual, "LESS_THAN_OR_EQUAL"},
    {Query::Op::GreaterThan, "GREATER_THAN"},
    {Query::Op::GreaterThanOrEqual, "GREATER_THAN_OR_EQUAL"},
    {Query::Op::ArrayContains, "ARRAY_CONTAINS"},
    {Query::Op::ArrayContainsAny, "ARRAY_CONTAINS_ANY"},
    {Query::Op::In, "IN"},
    {Query::Op::NotIn, "NOT_IN"},
};

// Only these operators can supply the implicit first ordering field in effectiveOrder; Equal, In
// and the array operators cannot.
bool isInequality(Query::Op op)
{
    return op == Query::Op::NotEqual || op == Query::Op::LessThan
        || op == Query::Op::LessThanOrEqual || op == Query::Op::GreaterThan
        || op == Query::Op::GreaterThanOrEqual || op == Query::Op::NotIn;
}

QJsonObject fieldRef(const QString &path)
{
    return QJsonObject{{QStringLiteral("fieldPath"), path}};
}

} // namespace

Query Query::collection(const QString &collectionPath)
{
    Query query;
    // With no slash, slash is -1, so the parent is empty and mid(0) keeps the whole path. For
    // example, "users" is top level, while "users/a/posts" has parent "users/a".
    const int slash = collectionPath.lastIndexOf(QLatin1Char('/'));
    query.parentPath = slash < 0 ? QString() : collectionPath.left(slash);
    query.collectionId = collectionPath.mid(slash + 1);
    return query;
}

QString Query::collectionPath() const
{
    return parentPath.isEmpty() ? collectionId : parentPath + QLatin1Char('/') + collectionId;
}

QList<Query::Order> Query::effectiveOrder() const
{
    // For example, a filter price > 5 with no orderBy gives price ascending, then __name__
    // ascending.
    QList<Order> order = orderBy;
    if (order.isEmpty()) {
        for (const Filter &filter : filters) {
            if (isInequality(filter.op)) {
                // Only the first inequality filter sets the order.
                order.append({filter.field, false});
                break;
            }
        }
    }
    const bool hasName = std::any_of(order.begin(), order.end(), [](const Order &o) {
        return o.field == QLatin1String("__name__");
    });
    // __name__ makes the order total and follows the last ordering's direction, or ascending when
    // nothing is ordered. An explicit __name__ ordering is left as the caller gave it.
    if (!hasName)
        order.append({QStringLiteral("__name__"), order.isEmpty() ? false : order.last().descending});
    return order;
}

void Query::startAfterDocument(const DocumentSnapshot &document)
{
    // Cursor values must line up with effectiveOrder position by position, so they are rebuilt
    // from scratch.
    startAfter.clear();
    for (const Order &order : effectiveOrder()) {
        if (order.field == QLatin1String("__name__")) {
            // The name enters as a reference, the same kind valueAt returns for __name__, so the
            // two compare as equals.
            startAfter.append(QVariant::fromValue(ReferenceValue{document.path}));
            continue;
        }
        QVariant value = QueryMatcher::valueAt(document, order.field);
        // A document without an ordering field has no position in the order, so it cannot serve as
        // a cursor.
        if (!value.isValid())
            throw BackendError(BackendError::Service::Firestore,
                               QStringLiteral("INVALID_ARGUMENT"),
                               QStringLiteral("The cursor document has no field \"%1\" that the "
                                              "query orders by.")
                                   .arg(order.field));
        startAfter.append(value);
    }
}

QJsonObject Query::toStructuredQuery(const ValueJson &values) const
{
    QJsonObject query;
    QJsonObject from{{QStringLiteral("collectionId"), collectionId}};
    query.insert(QStringLiteral("from"), QJsonArray{from});
    QJsonArray filterList;
    for (const Filter &filter : filters) {
        QJsonObject fieldFilter{{QStringLiteral("field"), fieldRef(filter.field)},
                                {QStringLiteral("op"), opName(filter.op)},
                                {QStringLiteral("value"), values.encode(filter.value)}};
        filterList.append(QJsonObject{{QStringLiteral("fieldFilter"), fieldFilter}});
    }
    // A single filter is sent bare, two or more go under an AND composite, and no filters send no
    // where clause.
    if (filterList.size() == 1) {
        query.insert(QStringLiteral("where"), filterList.first());
    } else if (filterList.size() > 1) {
        QJsonObject composite{{QStringLiteral("op"), QStringLiteral("AND")},
                              {QStringLiteral("filters"), filterList}};
        query.insert(QStringLiteral("where"),
                     QJsonObject{{QStringLiteral("compositeFilter"), composite}});
    }
    const QList<Order> order = effectiveOrder();
    QJsonArray orderList;
    for (const Order &o : order) {
        orderList.append(QJsonObject{
            {QStringLiteral("field"), fieldRef(o.field)},
            {QStringLiteral("direction"),
             o.descending ? QStringLiteral("DESCENDING") : QStringLiteral("ASCENDING")}});
    }
    query.insert(QStringLiteral("orderBy"), orderList);
    if (!startAfter.isEmpty()) {
        // A cursor may be shorter than the ordering, acting as a prefix, but it cannot be longer.
        if (startAfter.size() > order.size())
            throw BackendError(BackendError::Service::Firestore,
                               QStringLiteral("INVALID_ARGUMENT"),
                               QStringLiteral("The cursor has more values than the query orders."));
        QJsonArray cursor;
        for (const QVariant &v : startAfter)
            cursor.append(values.encode(v));
        // before false puts the start just after the cursor position, which excludes the cursor
        // itself.
        query.insert(QStringLiteral("startAt"),
                     QJsonObject{{QStringLiteral("values"), cursor},
                                 {QStringLiteral("before"), false}});
    }
    if (limit)
        query.insert(QStringLiteral("limit"), *limit);
    return query;
}

std::optional<Query::Op> Query::opFromName(const QString &name)
{
    for (const OpName &entry : kOps) {
        if (name == QLatin1String(entry.wire))
            return entry.op;
    }
    return std::nullopt;
}

QString Query::opName(Op op)
{
    for (const OpName &entry : kOps) {
        if (entry.op == op)
            return QString::fromLatin1(entry.wire);
    }
    // An operator missing from the table gives an empty name.
    return {};
}

} // namespace backend
