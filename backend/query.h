#pragma once

#include "backend/document_snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace backend {

class ValueJson;

// A query over one collection: filters joined by AND, ordering, a limit and a start-after
// cursor. Field paths are dotted ("address.city"); "__name__" is the document's own name.
struct Query
{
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

    struct Filter
    {
        QString field;
        Op op = Op::Equal;
        QVariant value;
    };

    struct Order
    {
        QString field;
        bool descending = false;
    };

    // Path of the document the collection hangs off ("" for a top-level collection).
    QString parentPath;
    QString collectionId;
    QList<Filter> filters;
    QList<Order> orderBy;
    std::optional<int> limit;
    // Values of the ordering fields (and, last, the document reference as a ReferenceValue when
    // taken from a snapshot); results start after this position.
    QVariantList startAfter;

    static Query collection(const QString &collectionPath);
    QString collectionPath() const;

    // Starts after `document`, taking the cursor values from its ordering fields and its name.
    void startAfterDocument(const DocumentSnapshot &document);

    // The ordering the store applies: the given one, an inequality field first when nothing is
    // ordered, and "__name__" last in the direction of the last ordering.
    QList<Order> effectiveOrder() const;
    QJsonObject toStructuredQuery(const ValueJson &values) const;

    static std::optional<Op> opFromName(const QString &name);
    static QString opName(Op op);
};

} // namespace backend
