/*
 * Evaluates structured queries against the document store. run first asks OrderedIndex for a plan
 * that streams documents in query order. Without a plan, it gathers candidates, narrowed by the
 * equality index where the filter allows, then filters, sorts and pages them in memory. Both paths
 * use matches for filters, orderValuesOf for order values and admit for cursors, offset and limit.
 * aggregate answers pure equality counts straight from the equality index and otherwise computes
 * count, sum and average over run's result.
 */
#include "query_engine.h"

#include "document_store.h"
#include "ordered_index.h"
#include "resource_names.h"
#include "value_codec.h"
#include "value_order.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace devserver {

namespace {

using Kind = ValueCodec::Kind;

// Unwraps an array value: its first member's object holds "values". An array with no elements may
// omit that list, and then the shared empty list answers.
const Json &listValues(const Json &arrayValue)
{
    static const Json empty = Json::array();
    const Json &payload = arrayValue.begin().value();
    auto it = payload.find("values");
    return it == payload.end() ? empty : *it;
}

bool containsEqual(const Json &list, const Json &value)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const Json &e) { return ValueOrder::equal(e, value); });
}

// Collects (field, equality key) pairs only where every matching document must satisfy them: EQUAL
// leaves under AND or a one-child composite. OR branches, __name__ and values without an equality
// key add nothing, so the keys can only narrow candidates, which matches still tests in full.
void equalityKeys(const Filter &filter, std::vector<std::pair<std::string, std::string>> &out)
{
    if (filter.kind == Filter::Kind::Field && filter.op == "EQUAL"
        && !filter.field.isDocumentName()) {
        if (auto key = ValueOrder::equalityKey(filter.value))
            out.emplace_back(filter.field.canonical(), *key);
    } else if (filter.kind == Filter::Kind::Composite
               && (filter.op == "AND" || filter.filters.size() == 1)) {
        for (const Filter &child : filter.filters)
            equalityKeys(child, out);
    }
}

// The filter is equalities only, each one the equality index holds.
bool onlyEqualities(const Filter &filter)
{
    // Unlike equalityKeys, one leaf outside the index makes the whole filter fail here, since an
    // index count would then include documents the filter rejects.
    if (filter.kind == Filter::Kind::Composite)
        return (filter.op == "AND" || filter.filters.size() == 1)
            && std::all_of(filter.filters.begin(), filter.filters.end(), onlyEqualities);
    return filter.kind == Filter::Kind::Field && filter.op == "EQUAL"
        && !filter.field.isDocumentName() && ValueOrder::equalityKey(filter.value).has_value();
}

} // namespace

QueryEngine::QueryEngine(DocumentStore &store, const ResourceNames &names)
    : _store(store), _names(names)
{
}

std::vector<StoredDocument> QueryEngine::candidates(const Query &query)
{
    // Collection-group queries read every collection of that id under the parent, with no equality
    // narrowing.
    if (query.allDescendants)
        return _store.listCollectionGroup(query.parentPath, query.collectionId);
    std::string collectionPath = query.parentPath.empty()
        ? query.collectionId
        : query.parentPath + "/" + query.collectionId;
    std::vector<std::pair<std::string, std::string>> keys;
    if (query.where)
        equalityKeys(*query.where, keys);
    // Keys only narrow the candidate set; run still applies the full filter to each candidate.
    if (!keys.empty())
        return _store.findEqual(collectionPath, keys);
    return _store.listCollection(collectionPath);
}

Json QueryEngine::valueAt(const StoredDocument &doc, const FieldPath &path, bool &present) const
{
    // __name__ is always present, as the document's full reference name, so it compares like any
    // referenceValue.
    if (path.isDocumentName()) {
        present = true;
        return Json{{"referenceValue", _names.fullName(doc.path)}};
    }
    const Json *v = path.lookup(doc.fields);
    present = v != nullptr;
    return v ? *v : Json();
}

bool QueryEngine::matches(const Filter &filter, const StoredDocument &doc) const
{
    switch (filter.kind) {
    case Filter::Kind::Composite:
        if (filter.op == "AND")
            return std::all_of(filter.filters.begin(), filter.filters.end(),
                               [&](const Filter &f) { return matches(f, doc); });
        return std::any_of(filter.filters.begin(), filter.filters.end(),
                           [&](const Filter &f) { return matches(f, doc); });
    case Filter::Kind::Unary: {
        bool present = false;
        Json v = valueAt(doc, filter.field, present);
        // A missing field fails every unary test; present values are classified once for all
        // operators.
        if (!present)
            return false;
        bool isNull = ValueCodec::kindOf(v) == Kind::Null;
        bool isNaN = ValueCodec::isNaN(v);
        if (filter.op == "IS_NULL")
            return isNull;
        if (filter.op == "IS_NOT_NULL")
            return !isNull;
        if (filter.op == "IS_NAN")
            return isNaN;
        // Any remaining unary operator answers true only for values that are neither NaN nor null.
        return !isNaN && !isNull;
    }
    case Filter::Kind::Field:
        return matchesField(filter, doc);
    }
    return false;
}

bool QueryEngine::matchesField(const Filter &filter, const StoredDocument &doc) const
{
    bool present = false;
    Json v = valueAt(doc, filter.field, present);
    if (!present)
        return false;
    const std::string &op = filter.op;
    const Json &operand = filter.value;
    if (op == "EQUAL")
        return ValueOrder::equal(v, operand);
    // NOT_EQUAL and NOT_IN never match null values, and, like every operator here, never match a
    // document missing the field.
    if (op == "NOT_EQUAL")
        return ValueCodec::kindOf(v) != Kind::Null && !ValueOrder::equal(v, operand);
    if (op == "IN")
        return containsEqual(listValues(operand), v);
    if (op == "NOT_IN")
        return ValueCodec::kindOf(v) != Kind::Null && !containsEqual(listValues(operand), v);
    if (op == "ARRAY_CONTAINS" || op == "ARRAY_CONTAINS_ANY") {
        // A non-array field matches neither array operator. ARRAY_CONTAINS_ANY matches when any
        // stored element equals any element of the operand list.
        if (ValueCodec::kindOf(v) != Kind::Array)
            return false;
        const Json &elements = listValues(v);
        if (op == "ARRAY_CONTAINS")
            return containsEqual(elements, operand);
        return std::any_of(elements.begin(), elements.end(), [&](const Json &e) {
            return containsEqual(listValues(operand), e);
        });
    }
    // Range filters match only values of the operand's type, and never NaN.
    if (ValueOrder::typeRank(v) != ValueOrder::typeRank(operand) || ValueCodec::isNaN(v)
        || ValueCodec::isNaN(operand))
        return false;
    int c = ValueOrder::compare(v, operand);
    if (op == "LESS_THAN")
        return c < 0;
    if (op == "LESS_THAN_OR_EQUAL")
        return c <= 0;
    if (op == "GREATER_THAN")
        return c > 0;
    // GREATER_THAN_OR_EQUAL, and any other operator reaching here, answers c >= 0.
    return c >= 0;
}

// Compares only as many values as the cursor holds, a prefix of the order, so orderValues must
// have at least that many. Descending fields flip the sign, so a negative result always means
// before the cursor in query order.
int QueryEngine::compareToCursor(const std::vector<Json> &orderValues, const Cursor &cursor,
                                 const std::vector<Order> &order) const
{
    for (std::size_t i = 0; i < cursor.values.size(); ++i) {
        int c = ValueOrder::compare(orderValues[i], cursor.values[i]);
        if (order[i].descending)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

// Answers whether reading should go on: true after skipping or taking a document, false once past
// endAt or at the limit. Rows must arrive in query order for false to be final.
bool QueryEngine::admit(const Query &query, StoredDocument &&doc,
                        const std::vector<Json> &orderValues, Result &result) const
{
    if (query.startAt) {
        int c = compareToCursor(orderValues, *query.startAt, query.orderBy);
        // A before-cursor starts at the cursor's position, so documents equal to it are kept.
        // Example: with an ascending after-cursor [5], the value 5 gives c = 0 and is skipped, and
        // 6 is kept.
        if (query.startAt->before ? c < 0 : c <= 0)
            return true;
    }
    if (query.endAt) {
        int c = compareToCursor(orderValues, *query.endAt, query.orderBy);
        // Every later row lies past the end as well, so scanning stops.
        if (query.endAt->before ? c >= 0 : c > 0)
            return false;
    }
    // Offset counts only matching documents inside the cursors, so it applies after startAt.
    if (result.skipped < query.offset) {
        ++result.skipped;
        return true;
    }
    if (query.limit && static_cast<std::int64_t>(result.documents.size()) >= *query.limit)
        return false;
    result.documents.push_back(std::move(doc));
    // With limit 2 the second document is taken and false comes back at once, sparing a further
    // read.
    return !query.limit || static_cast<std::int64_t>(result.documents.size()) < *query.limit;
}

bool QueryEngine::orderValuesOf(const Query &query, const StoredDocument &doc,
                                std::vector<Json> &values) const
{
    values.clear();
    // Values are kept in orderBy positions, which compareToCursor and the sort index by.
    for (const Order &order : query.orderBy) {
        bool present = false;
        values.push_back(valueAt(doc, order.field, present));
        if (!present)
            return false; // ordering on a field leaves out documents without it
    }
    return true;
}

QueryEngine::Result QueryEngine::run(const Query &query)
{
    Result result;
    // An ordered index reads the rows in the query's order from the cursor on and stops at the
    // limit; the filters and the exact cursor are still tested on every document it gives.
    {
        Database::ReadScope scope(_store.database());
        if (std::optional<OrderedIndex::Plan> plan = OrderedIndex::plan(_store.database(), query)) {
            std::vector<Json> orderValues;
            OrderedIndex::scan(_store.database(), *plan, [&](StoredDocument &&doc) {
                // The plan yields candidates, not answers; returning true skips a document and
                // keeps scanning.
                if (!matches(*query.where, doc) || !orderValuesOf(query, doc, orderValues))
                    return true;
                return admit(query, std::move(doc), orderValues, result);
            });
            // Queries with a plan end here; only those without one fall through to the in-memory
            // path.
            return result;
        }
    }
    struct Row {
        StoredDocument doc;
        std::vector<Json> orderValues;
    };
    std::vector<Row> rows;
    for (StoredDocument &doc : candidates(query)) {
        if (query.where && !matches(*query.where, doc))
            continue;
        Row row;
        if (!orderValuesOf(query, doc, row.orderValues))
            continue;
        row.doc = std::move(doc);
        rows.push_back(std::move(row));
    }
    // Rows tied on every order field compare equal and std::sort gives them no set order; the
    // completed orderBy ends with __name__, so distinct documents do not tie.
    std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        for (std::size_t i = 0; i < query.orderBy.size(); ++i) {
            int c = ValueOrder::compare(a.orderValues[i], b.orderValues[i]);
            if (c != 0)
                return query.orderBy[i].descending ? c > 0 : c < 0;
        }
        return false;
    });
    // Rows are now in query order, so admit's false ends the loop just as it ends an index scan.
    for (Row &row : rows) {
        if (!admit(query, std::move(row.doc), row.orderValues, result))
            break;
    }
    return result;
}

std::vector<Json> QueryEngine::aggregate(const Query &query,
                                         const std::vector<Aggregation> &aggregations)
{
    // Counts of equalities alone are read from the equality index, without the documents.
    const bool countsOnly = std::all_of(aggregations.begin(), aggregations.end(),
                                        [](const Aggregation &a) {
                                            return a.kind == Aggregation::Kind::Count;
                                        });
    // Cursors, offset and collection groups need the documents themselves, so they take the
    // general path; so does any filter with a leaf outside the equality index.
    if (countsOnly && !query.allDescendants && query.where && onlyEqualities(*query.where)
        && !query.startAt && !query.endAt && query.offset == 0) {
        std::vector<std::pair<std::string, std::string>> keys;
        equalityKeys(*query.where, keys);
        std::int64_t n = _store.countEqual(query.parentPath.empty()
                                               ? query.collectionId
                                               : query.parentPath + "/" + query.collectionId,
                                           keys);
        // Example: 7 matching documents with limit 5 answer 3 for upTo 3, and 5 for a count
        // without upTo.
        if (query.limit)
            n = std::min(n, *query.limit);
        std::vector<Json> out;
        for (const Aggregation &aggregation : aggregations)
            out.push_back(ValueCodec::integerValue(aggregation.upTo ? std::min(n, *aggregation.upTo)
                                                                    : n));
        return out;
    }
    // Sums, averages and counts the fast path cannot serve read every admitted document; all
    // aggregations share this one result, so limit and offset bound them all.
    Result result = run(query);
    std::vector<Json> out;
    for (const Aggregation &aggregation : aggregations) {
        if (aggregation.kind == Aggregation::Kind::Count) {
            std::int64_t n = static_cast<std::int64_t>(result.documents.size());
            if (aggregation.upTo)
                n = std::min(n, *aggregation.upTo);
            out.push_back(ValueCodec::integerValue(n));
            continue;
        }
        bool allIntegers = true;
        bool overflow = false;
        std::int64_t intSum = 0;
        double doubleSum = 0;
        std::int64_t count = 0;
        for (const StoredDocument &doc : result.documents) {
            const Json *v = aggregation.field.lookup(doc.fields);
            if (!v)
                continue;
            Kind kind = ValueCodec::kindOf(*v);
            // Missing and non-numeric values are skipped for both sum and average.
            if (kind != Kind::Integer && kind != Kind::Double)
                continue;
            ++count;
            doubleSum += ValueCodec::doubleOf(*v);
            if (kind == Kind::Integer) {
                // Once overflow is set, the short-circuit stops further integer adds, and the sum
                // falls back to the double total.
                overflow = overflow
                    || __builtin_add_overflow(intSum, ValueCodec::integerOf(*v), &intSum);
            } else {
                allIntegers = false;
            }
        }
        // Example: 1, 2 and 2.5 sum to double 5.5 and average 5.5 / 3. 1 and 2 alone sum to
        // integer 3, though their average is still the double 1.5.
        if (aggregation.kind == Aggregation::Kind::Sum)
            out.push_back(allIntegers && !overflow ? ValueCodec::integerValue(intSum)
                                                   : ValueCodec::doubleValue(doubleSum));
        else
            out.push_back(count == 0 ? Json{{"nullValue", nullptr}}
                                     : ValueCodec::doubleValue(doubleSum / double(count)));
    }
    return out;
}

} // namespace devserver
