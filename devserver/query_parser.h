#pragma once

#include "query.h"

namespace devserver {

class ValueCodec;

// StructuredQuery and StructuredAggregationQuery JSON to their parsed form. Throws
// INVALID_ARGUMENT naming the first thing wrong; unknown keys are refused as the service does.
class QueryParser {
public:
    explicit QueryParser(const ValueCodec &codec);

    Query parse(const Json &structuredQuery, const std::string &parentPath) const;
    std::vector<Aggregation> parseAggregations(const Json &aggregations) const;

private:
    Filter parseFilter(const Json &in, int depth) const;
    Cursor parseCursor(const Json &in, const char *name, const std::vector<Order> &order) const;
    static void completeOrder(Query &query);

    const ValueCodec &_codec;
};

} // namespace devserver
