#pragma once

#include "backend/document_snapshot.h"
#include "backend/query.h"

#include <QString>
#include <QVariant>

namespace backend {

// The document store's query rules, applied to documents held on this side (the local cache):
// the same filters, ordering (by type first: null, booleans, numbers, timestamps, texts, bytes,
// references, arrays, maps), start-after cursor and limit as the service. Pure functions.
class QueryMatcher
{
public:
    // < 0, 0, > 0 in the store's value order; integers and doubles compare by value.
    static int compare(const QVariant &a, const QVariant &b);
    // The key under which an equality lookup finds `value`, or "" for a value that is not kept
    // in the equality index (arrays, maps). Equal values (1 and 1.0) give equal keys.
    static QString indexKey(const QVariant &value);

    static bool matches(const Query &query, const DocumentSnapshot &document);
    // The query's answer from `candidates` (any superset of it, in any order).
    static QList<DocumentSnapshot> run(const Query &query, QList<DocumentSnapshot> candidates);

    // A dotted path's value inside a document, "__name__" being its reference; invalid when
    // the document has no such field.
    static QVariant valueAt(const DocumentSnapshot &document, const QString &field);
};

} // namespace backend
