/*
 * Turns a StructuredQuery's JSON into a Query, and a list of aggregations into Aggregations,
 * refusing the first malformed or unknown part with INVALID_ARGUMENT. parse checks the keys and
 * the single collection selector, parses the where tree recursively through parseFilter, and reads
 * the explicit orders. It then completes the order before parsing cursors, because a cursor's
 * value count and its reference-typed positions are checked against the completed order. Every
 * JSON value goes through the ValueCodec held by reference, so the codec must outlive the parser.
 * parseAggregations does not depend on parse and only validates the entries and their aliases.
 */
#include "query_parser.h"

#include "api_error.h"
#include "json_check.h"
#include "resource_names.h"
#include "value_codec.h"

#include <algorithm>
#include <set>

namespace devserver {

namespace {

using Kind = ValueCodec::Kind;

// Operators a fieldFilter may use; IN, NOT_IN and ARRAY_CONTAINS_ANY get further list checks in
// parseFilter.
const std::set<std::string> kFieldOps = {"LESS_THAN",      "LESS_THAN_OR_EQUAL",
                                         "GREATER_THAN",   "GREATER_THAN_OR_EQUAL",
                                         "EQUAL",          "NOT_EQUAL",
                                         "ARRAY_CONTAINS", "IN",
                                         "ARRAY_CONTAINS_ANY", "NOT_IN"};
const std::set<std::string> kUnaryOps = {"IS_NULL", "IS_NOT_NULL", "IS_NAN", "IS_NOT_NAN"};
// Operators whose field completeOrder appends to the order; EQUAL, the array operators and every
// unary operator are absent, so they add no order.
const std::set<std::string> kInequalityOps = {"LESS_THAN",    "LESS_THAN_OR_EQUAL",
                                              "GREATER_THAN", "GREATER_THAN_OR_EQUAL",
                                              "NOT_EQUAL",    "NOT_IN"};

// Reads a {"fieldPath": "..."} reference; any other key or a missing fieldPath is refused, and
// `what` only names the place in error messages.
FieldPath fieldReference(const Json &in, const std::string &what)
{
    JsonCheck::object(in, what);
    JsonCheck::knownKeys(in, {"fieldPath"}, what);
    const Json *path = JsonCheck::find(in, "fieldPath");
    if (!path)
        throw ApiError::invalidArgument("Missing field path at '" + what + "'.");
    return FieldPath::parse(JsonCheck::string(*path, what + ".fieldPath"));
}

// Walks the whole filter tree, under AND and OR alike, and keeps each inequality field once, in
// order of first appearance; unary filters never contribute.
void collectInequalities(const Filter &filter, std::vector<FieldPath> &out)
{
    if (filter.kind == Filter::Kind::Composite) {
        for (const Filter &child : filter.filters)
            collectInequalities(child, out);
    } else if (filter.kind == Filter::Kind::Field && kInequalityOps.count(filter.op)) {
        if (std::find(out.begin(), out.end(), filter.field) == out.end())
            out.push_back(filter.field);
    }
}

// Comparisons on __name__ compare document names, so their values must be referenceValues; any
// other kind is refused.
void requireReference(const Json &value, const std::string &what)
{
    if (ValueCodec::kindOf(value) != Kind::Reference)
        throw ApiError::invalidArgument("__name__ " + what + " must be a referenceValue.");
}

} // namespace

QueryParser::QueryParser(const ValueCodec &codec) : _codec(codec) {}

Query QueryParser::parse(const Json &sq, const std::string &parentPath) const
{
    JsonCheck::object(sq, "structuredQuery");
    JsonCheck::knownKeys(sq, {"select", "from", "where", "orderBy", "startAt", "endAt",
                              "offset", "limit", "findNearest"},
                         "structuredQuery");
    // findNearest passes the known-key check above so that it is refused with its own message
    // rather than as an unknown key.
    if (sq.contains("findNearest"))
        throw ApiError::invalidArgument("findNearest is not supported by this server.");
    Query query;
    query.parentPath = parentPath;
    const Json *from = JsonCheck::find(sq, "from");
    // An absent 'from', a non-list, or a list of zero or several selectors are all refused.
    if (!from || !from->is_array() || from->size() != 1)
        throw ApiError::invalidArgument("A query must select exactly one collection in 'from'.");
    const Json &selector = JsonCheck::object((*from)[0], "from[0]");
    JsonCheck::knownKeys(selector, {"collectionId", "allDescendants"}, "from[0]");
    const Json *collectionId = JsonCheck::find(selector, "collectionId");
    // A missing collectionId becomes the empty string, which isValidId rejects, so a collection id
    // is in practice required.
    query.collectionId = collectionId ? JsonCheck::string(*collectionId, "collectionId") : "";
    if (!ResourceNames::isValidId(query.collectionId))
        throw ApiError::invalidArgument("Invalid collection id \"" + query.collectionId + "\".");
    if (const Json *all = JsonCheck::find(selector, "allDescendants"))
        query.allDescendants = JsonCheck::boolean(*all, "allDescendants");

    if (const Json *where = JsonCheck::find(sq, "where"))
        query.where = parseFilter(*where, 0);
    if (const Json *orderBy = JsonCheck::find(sq, "orderBy")) {
        if (!orderBy->is_array())
            throw ApiError::invalidArgument("'orderBy' must be a list.");
        for (const Json &entry : *orderBy) {
            JsonCheck::object(entry, "orderBy");
            JsonCheck::knownKeys(entry, {"field", "direction"}, "orderBy");
            Order order;
            const Json *field = JsonCheck::find(entry, "field");
            if (!field)
                throw ApiError::invalidArgument("An order needs a field.");
            order.field = fieldReference(*field, "orderBy.field");
            // An absent direction and DIRECTION_UNSPECIFIED both end up ascending, since only
            // DESCENDING sets the flag.
            std::string direction = "ASCENDING";
            if (const Json *d = JsonCheck::find(entry, "direction"))
                direction = JsonCheck::string(*d, "orderBy.direction");
            if (direction != "ASCENDING" && direction != "DESCENDING"
                && direction != "DIRECTION_UNSPECIFIED")
                throw ApiError::invalidArgument("Invalid order direction \"" + direction + "\".");
            order.descending = direction == "DESCENDING";
            query.orderBy.push_back(std::move(order));
        }
    }
    // Must run before the cursors are parsed, because parseCursor bounds their values by the
    // completed order. For example, with no orderBy and where a > 1 the order becomes [a,
    // __name__], so a cursor may carry two values and the second must be a reference.
    completeOrder(query);
    if (const Json *startAt = JsonCheck::find(sq, "startAt"))
        query.startAt = parseCursor(*startAt, "startAt", query.orderBy);
    if (const Json *endAt = JsonCheck::find(sq, "endAt"))
        query.endAt = parseCursor(*endAt, "endAt", query.orderBy);
    if (const Json *offset = JsonCheck::find(sq, "offset"))
        query.offset = JsonCheck::integer(*offset, "offset");
    if (const Json *limit = JsonCheck::find(sq, "limit")) {
        // limit is accepted either as a bare integer or wrapped as {"value": n}.
        const Json &number = limit->is_object() && limit->contains("value") ? (*limit)["value"]
                                                                             : *limit;
        query.limit = JsonCheck::integer(number, "limit");
    }
    // Checked only once both are read; a limit of zero passes.
    if (query.offset < 0 || (query.limit && *query.limit < 0))
        throw ApiError::invalidArgument("offset and limit must not be negative.");
    // A 'select' without 'fields' still assigns an empty field list to query.select.
    if (const Json *select = JsonCheck::find(sq, "select")) {
        JsonCheck::object(*select, "select");
        JsonCheck::knownKeys(*select, {"fields"}, "select");
        std::vector<FieldPath> fields;
        if (const Json *list = JsonCheck::find(*select, "fields")) {
            if (!list->is_array())
                throw ApiError::invalidArgument("'select.fields' must be a list.");
            for (const Json &f : *list)
                fields.push_back(fieldReference(f, "select.fields"));
        }
        query.select = std::move(fields);
    }
    return query;
}

Filter QueryParser::parseFilter(const Json &in, int depth) const
{
    // The where clause starts at depth 0, so up to 21 nested levels are accepted before this
    // refusal.
    if (depth > 20)
        throw ApiError::invalidArgument("Filters are nested too deeply.");
    JsonCheck::object(in, "where");
    JsonCheck::knownKeys(in, {"fieldFilter", "compositeFilter", "unaryFilter"}, "where");
    // knownKeys has already narrowed the keys to the three filter kinds; this ensures exactly one
    // is present, so begin() below names it.
    if (in.size() != 1)
        throw ApiError::invalidArgument(
            "A filter must hold exactly one of fieldFilter, compositeFilter, unaryFilter.");
    Filter filter;
    const std::string &key = in.begin().key();
    const Json &body = JsonCheck::object(in.begin().value(), key);
    if (key == "compositeFilter") {
        JsonCheck::knownKeys(body, {"op", "filters"}, key);
        filter.kind = Filter::Kind::Composite;
        const Json *op = JsonCheck::find(body, "op");
        filter.op = op ? JsonCheck::string(*op, "compositeFilter.op") : "";
        if (filter.op != "AND" && filter.op != "OR")
            throw ApiError::invalidArgument("A composite filter's op must be AND or OR.");
        const Json *filters = JsonCheck::find(body, "filters");
        // An absent, non-list or empty filter list is refused; each child is parsed one level
        // deeper.
        if (!filters || !filters->is_array() || filters->empty())
            throw ApiError::invalidArgument("A composite filter needs at least one filter.");
        for (const Json &child : *filters)
            filter.filters.push_back(parseFilter(child, depth + 1));
        return filter;
    }
    const Json *field = JsonCheck::find(body, "field");
    if (!field)
        throw ApiError::invalidArgument("A filter needs a field.");
    filter.field = fieldReference(*field, key + ".field");
    const Json *op = JsonCheck::find(body, "op");
    // Field and op are read before the key check of both non-composite kinds, so a missing field
    // is reported first; an absent op becomes "" and fails the op check below.
    filter.op = op ? JsonCheck::string(*op, key + ".op") : "";
    if (key == "unaryFilter") {
        JsonCheck::knownKeys(body, {"field", "op"}, key);
        filter.kind = Filter::Kind::Unary;
        if (!kUnaryOps.count(filter.op))
            throw ApiError::invalidArgument("Invalid unary filter op \"" + filter.op + "\".");
        return filter;
    }
    JsonCheck::knownKeys(body, {"field", "op", "value"}, key);
    filter.kind = Filter::Kind::Field;
    if (!kFieldOps.count(filter.op))
        throw ApiError::invalidArgument("Invalid field filter op \"" + filter.op + "\".");
    const Json *value = JsonCheck::find(body, "value");
    if (!value)
        throw ApiError::invalidArgument("A field filter needs a value.");
    // The value is converted by the codec before any check that depends on its kind.
    filter.value = _codec.value(*value, "fieldFilter.value");
    bool listOp = filter.op == "IN" || filter.op == "NOT_IN" || filter.op == "ARRAY_CONTAINS_ANY";
    if (listOp) {
        if (ValueCodec::kindOf(filter.value) != Kind::Array)
            throw ApiError::invalidArgument(filter.op + " needs a non-empty arrayValue.");
        // filter.value is a one-key object such as {"arrayValue": {...}}; the inner object's
        // "values" list is read, and an absent list counts as empty so that it fails the size
        // check.
        const Json values = filter.value.begin().value().value("values", Json::array());
        // NOT_IN allows up to 10 values, IN and ARRAY_CONTAINS_ANY up to 30; an empty list is
        // refused for all three.
        std::size_t max = filter.op == "NOT_IN" ? 10 : 30;
        if (values.empty() || values.size() > max)
            throw ApiError::invalidArgument(filter.op + " takes 1 to " + std::to_string(max)
                                            + " values.");
        // On __name__ each list element, not the list itself, must be a reference.
        if (filter.field.isDocumentName())
            for (const Json &v : values)
                requireReference(v, "filter values");
    } else if (filter.field.isDocumentName()) {
        // A single-value operator on __name__ cannot be ARRAY_CONTAINS, and its value must be a
        // reference.
        if (filter.op == "ARRAY_CONTAINS")
            throw ApiError::invalidArgument("__name__ is not an array.");
        requireReference(filter.value, "filter value");
    }
    return filter;
}

Cursor QueryParser::parseCursor(const Json &in, const char *name,
                                const std::vector<Order> &order) const
{
    JsonCheck::object(in, name);
    JsonCheck::knownKeys(in, {"values", "before"}, name);
    Cursor cursor;
    if (const Json *before = JsonCheck::find(in, "before"))
        cursor.before = JsonCheck::boolean(*before, std::string(name) + ".before");
    if (const Json *values = JsonCheck::find(in, "values")) {
        if (!values->is_array())
            throw ApiError::invalidArgument(std::string(name) + ".values must be a list.");
        for (const Json &v : *values)
            cursor.values.push_back(_codec.value(v, std::string(name) + ".values"));
    }
    // Cursor values pair with the completed order from its first field; fewer values than order
    // fields are allowed, more are not.
    if (cursor.values.size() > order.size())
        throw ApiError::invalidArgument(std::string("Too many cursor values in ") + name
                                        + ": the order has " + std::to_string(order.size())
                                        + " fields.");
    // The value at a position ordered by __name__ must be a reference, e.g. the second value for
    // the order [a, __name__].
    for (std::size_t i = 0; i < cursor.values.size(); ++i) {
        if (order[i].field.isDocumentName())
            requireReference(cursor.values[i], "cursor values");
    }
    return cursor;
}

// Appends to the explicit order each inequality field it lacks, then __name__ if absent.
// Inequality fields go in order of their canonical() strings and take the direction of the last
// explicit order, or ascending when there is none.
void QueryParser::completeOrder(Query &query)
{
    std::vector<FieldPath> inequalities;
    if (query.where)
        collectInequalities(*query.where, inequalities);
    std::sort(inequalities.begin(), inequalities.end(),
              [](const FieldPath &a, const FieldPath &b) { return a.canonical() < b.canonical(); });
    // Read before anything is appended, so only the user's orders count: orderBy [score
    // DESCENDING] with where a > 1 becomes [score desc, a desc, __name__ desc].
    bool lastDescending = !query.orderBy.empty() && query.orderBy.back().descending;
    for (const FieldPath &field : inequalities) {
        // An inequality on __name__ is left to the __name__ step below, which places it last.
        if (field.isDocumentName())
            continue;
        bool present = std::any_of(query.orderBy.begin(), query.orderBy.end(),
                                   [&](const Order &o) { return o.field == field; });
        if (!present)
            query.orderBy.push_back(Order{field, lastDescending});
    }
    bool hasName = std::any_of(query.orderBy.begin(), query.orderBy.end(),
                               [](const Order &o) { return o.field.isDocumentName(); });
    if (!hasName)
        query.orderBy.push_back(Order{FieldPath({"__name__"}), lastDescending});
}

std::vector<Aggregation> QueryParser::parseAggregations(const Json &in) const
{
    // A non-list, an empty list or more than five entries are refused.
    if (!in.is_array() || in.empty() || in.size() > 5)
        throw ApiError::invalidArgument("A query takes 1 to 5 aggregations.");
    std::vector<Aggregation> out;
    std::set<std::string> aliases;
    for (const Json &entry : in) {
        JsonCheck::object(entry, "aggregations");
        JsonCheck::knownKeys(entry, {"alias", "count", "sum", "avg"}, "aggregations");
        Aggregation aggregation;
        if (const Json *alias = JsonCheck::find(entry, "alias"))
            aggregation.alias = JsonCheck::string(*alias, "alias");
        // An absent or empty alias becomes field_N, with N the entry's 1-based position. The
        // default can collide with an explicit alias: [{alias "field_2", count}, {count}] also
        // names the second entry field_2 and is refused.
        if (aggregation.alias.empty())
            aggregation.alias = "field_" + std::to_string(out.size() + 1);
        if (!aliases.insert(aggregation.alias).second)
            throw ApiError::invalidArgument("Duplicate aggregation alias \"" + aggregation.alias
                                            + "\".");
        // Counts how many of count, sum and avg the entry holds; exactly one is required below.
        int kinds = 0;
        if (const Json *count = JsonCheck::find(entry, "count")) {
            ++kinds;
            JsonCheck::object(*count, "count");
            JsonCheck::knownKeys(*count, {"upTo"}, "count");
            aggregation.kind = Aggregation::Kind::Count;
            if (const Json *upTo = JsonCheck::find(*count, "upTo")) {
                aggregation.upTo = JsonCheck::integer(*upTo, "count.upTo");
                // upTo, when given, must be at least 1.
                if (*aggregation.upTo < 1)
                    throw ApiError::invalidArgument("count.upTo must be positive.");
            }
        }
        for (const char *name : {"sum", "avg"}) {
            if (const Json *op = JsonCheck::find(entry, name)) {
                ++kinds;
                JsonCheck::object(*op, name);
                JsonCheck::knownKeys(*op, {"field"}, name);
                const Json *field = JsonCheck::find(*op, "field");
                if (!field)
                    throw ApiError::invalidArgument(std::string(name) + " needs a field.");
                aggregation.field = fieldReference(*field, name);
                // The first letter tells sum from avg, the only two names in the loop.
                aggregation.kind = name[0] == 's' ? Aggregation::Kind::Sum
                                                  : Aggregation::Kind::Avg;
            }
        }
        if (kinds != 1)
            throw ApiError::invalidArgument("An aggregation holds exactly one of count, sum, avg.");
        out.push_back(std::move(aggregation));
    }
    return out;
}

} // namespace devserver
