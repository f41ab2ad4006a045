#pragma once

#include "document_types.h"
#include "query.h"

#include <vector>

namespace devserver {

class DocumentStore;
class ResourceNames;

// Runs parsed queries over the store: reads an ordered index in order up to the limit when one
// serves the query (OrderedIndex), else picks candidates through the equality index when the
// filter allows, then filters, orders by the completed order, applies cursors, offset and
// limit in the store's order of evaluation. Counts of equalities come from the index.
class QueryEngine {
public:
    QueryEngine(DocumentStore &store, const ResourceNames &names);

    struct Result {
        std::vector<StoredDocument> documents;
        std::int64_t skipped = 0;
    };
    Result run(const Query &query);
    // One aggregate Value per aggregation, in order, over the query's results.
    std::vector<Json> aggregate(const Query &query, const std::vector<Aggregation> &aggregations);

    bool matches(const Filter &filter, const StoredDocument &doc) const;

private:
    std::vector<StoredDocument> candidates(const Query &query);
    Json valueAt(const StoredDocument &doc, const FieldPath &path, bool &present) const;
    bool matchesField(const Filter &filter, const StoredDocument &doc) const;
    int compareToCursor(const std::vector<Json> &orderValues, const Cursor &cursor,
                        const std::vector<Order> &order) const;
    // The values of the completed order; false when a field is missing.
    bool orderValuesOf(const Query &query, const StoredDocument &doc,
                       std::vector<Json> &values) const;
    // Applies the cursors, offset and limit to the next document in order; false once no
    // later document can be part of the result.
    bool admit(const Query &query, StoredDocument &&doc, const std::vector<Json> &orderValues,
               Result &result) const;

    DocumentStore &_store;
    const ResourceNames &_names;
};

} // namespace devserver
