/*
 * Keeps SQLite tables that hold one row per document for each declared index, and uses them to
 * answer list queries in order without sorting the whole collection. createSchema builds the
 * tables and backfills each index once through fill. add and remove keep the rows in step with
 * document writes, and both go through addRows. addRows files a document in ordered_index when its
 * order value has an order key, and in ordered_index_unkeyed when it has none. plan turns a
 * query's AND of equalities and ranges into an index, an equality key and low/high bounds; scan
 * then reads the keyed rows joined to documents in that order, and scanKeys reads the order keys
 * alone.
 */
#include "ordered_index.h"

#include "resource_names.h"
#include "value_codec.h"
#include "value_order.h"

#include <stdexcept>

namespace devserver {

namespace {

// These four operators are the only ones narrowToRange turns into bounds. Any other non-equality
// operator makes collectTerms refuse the filter.
bool isRange(const std::string &op)
{
    return op == "LESS_THAN" || op == "LESS_THAN_OR_EQUAL" || op == "GREATER_THAN"
        || op == "GREATER_THAN_OR_EQUAL";
}

// The terms of an AND (or a single filter): equalities the equality index holds, and ranges;
// false when the filter holds anything else.
struct Terms {
    // Pointers into the query's own filter tree, so a Terms is only valid while that Query lives.
    std::vector<const Filter *> equalities;
    std::vector<const Filter *> ranges;
};

// Walks the filter tree and appends each leaf to out. It returns false as soon as a leaf is
// neither an EQUAL with an equality key nor a range, or filters on the document name. out may hold
// partial entries after a false return; plan discards them.
bool collectTerms(const Filter &filter, Terms &out)
{
    if (filter.kind == Filter::Kind::Composite) {
        // A composite is descended into only when it is an AND or has exactly one child, where the
        // operator changes nothing. An OR of two children, for example, returns false.
        if (filter.op != "AND" && filter.filters.size() != 1)
            return false;
        for (const Filter &child : filter.filters) {
            if (!collectTerms(child, out))
                return false;
        }
        return true;
    }
    if (filter.kind != Filter::Kind::Field || filter.field.isDocumentName())
        return false;
    // An EQUAL whose value has no equality key cannot become part of an index key. It falls
    // through to the range test, fails it, and so rejects the whole filter.
    if (filter.op == "EQUAL" && ValueOrder::equalityKey(filter.value)) {
        out.equalities.push_back(&filter);
        return true;
    }
    if (isRange(filter.op)) {
        out.ranges.push_back(&filter);
        return true;
    }
    return false;
}

// The key of an index's equality values, in the order of its fields: one field's equality key
// as it is (as rows were first stored), several keys each after its length in 4 big-endian
// bytes, so that no two tuples share a key. None when a value is missing or has no key.
std::optional<std::string> combinedKey(const std::vector<const Json *> &values)
{
    std::string out;
    for (const Json *value : values) {
        // A null pointer (the document lacks the field) and a value that equalityKey rejects both
        // end the whole key with none.
        std::optional<std::string> key = value ? ValueOrder::equalityKey(*value) : std::nullopt;
        if (!key)
            return std::nullopt;
        if (values.size() == 1)
            return key;
        // Example: a 5-byte key is preceded by 00 00 00 05. Keys "ab" and "c" give 00 00 00 02 a b
        // 00 00 00 01 c, a sequence no other split of "abc" can produce.
        const auto size = static_cast<std::uint32_t>(key->size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((size >> shift) & 0xff));
        out += *key;
    }
    return out;
}

// Keeps the tighter of two lower bounds. A higher key wins, and at equal keys an exclusive bound
// replaces an inclusive one, since > k admits less than >= k. Applying it to every range and
// cursor leaves their intersection.
void raiseLow(std::optional<OrderedIndex::Bound> &low, OrderedIndex::Bound bound)
{
    if (!low || bound.key > low->key || (bound.key == low->key && !bound.inclusive))
        low = std::move(bound);
}

// Mirror of raiseLow for upper bounds: the lower key wins, and at equal keys the exclusive bound
// wins.
void lowerHigh(std::optional<OrderedIndex::Bound> &high, OrderedIndex::Bound bound)
{
    if (!high || bound.key < high->key || (bound.key == high->key && !bound.inclusive))
        high = std::move(bound);
}

// Narrows the plan to the keys a range filter can match: values of its operand's type only,
// on the operand's side of it (inclusive even for a strict filter: the caller's test is exact).
bool narrowToRange(OrderedIndex::Plan &plan, const Filter &range)
{
    // The first byte of the order key is taken as the value's type. Bounding by that byte keeps
    // the scan within values of the operand's type.
    const std::optional<std::string> key = ValueOrder::orderKey(range.value);
    // A range operand without an order key makes plan give up on the index rather than guess
    // bounds.
    if (!key)
        return false;
    const char type = (*key)[0];
    const bool above = range.op == "GREATER_THAN" || range.op == "GREATER_THAN_OR_EQUAL";
    // For GREATER_THAN with key k whose first byte is t, the plan becomes [k, t+1), every key
    // starting with t that is not below k. For LESS_THAN it becomes [t, k], since the one-byte
    // string t sorts before every longer key starting with t.
    raiseLow(plan.low, {above ? *key : std::string(1, type), true});
    lowerHigh(plan.high, {above ? std::string(1, static_cast<char>(type + 1)) : *key, !above});
    return true;
}

// Narrows the plan to the rows at or after a start cursor (before: at or before an end cursor),
// by its first value; a value without an order key leaves the plan as it is.
void narrowToCursor(OrderedIndex::Plan &plan, const std::optional<Cursor> &cursor, bool start)
{
    // Only the first cursor value is used because plan requires orderBy[0] to be the index's order
    // field. The second value, the name, is left to the caller's exact test.
    if (!cursor || cursor->values.empty())
        return;
    std::optional<std::string> key = ValueOrder::orderKey(cursor->values[0]);
    if (!key)
        return;
    // In key order, a start cursor is a lower bound when ascending and an upper bound when
    // descending; an end cursor is the opposite. For example, a descending query with startAt at
    // key k gets high = k, inclusive.
    if (start != plan.descending)
        raiseLow(plan.low, {std::move(*key), true});
    else
        lowerHigh(plan.high, {std::move(*key), true});
}

} // namespace

// A function-local static built on first call. plan and find hand out pointers into it, and those
// pointers stay valid for the rest of the program.
const std::vector<OrderedIndexDefinition> &OrderedIndex::definitions()
{
    // The ids are stored with the rows: never reuse one for another definition.
    static const std::vector<OrderedIndexDefinition> list = {
        {1, "members", {"userId"}, "created"},
        {2, "scan_events", {"userId"}, "scanTime"},
        {3, "locations", {"userId"}, "created"},
        {4, "templates", {"userId"}, "created"},
        {5, "membership_plans", {"userId"}, "created"},
        {6, "employee_sessions", {"memberId"}, "loginTime"},
        {7, "passes", {"memberId"}, "created"},
        // The entry logs of one location.
        {8, "scan_events", {"userId", "locationId"}, "scanTime"},
        // The passes of an account by creation time.
        {9, "passes", {"userId"}, "created"},
        // What the usage meters count: an account's passes by creation time, those of one
        // visit limit, and its scans by scan time.
        {10, "passes", {"userId"}, "created", true},
        {11, "passes", {"userId", "customFields.membershipMaxArrivals"}, "created", true},
        {12, "scan_events", {"userId"}, "scanTime", true},
    };
    return list;
}

void OrderedIndex::createSchema(Database &db)
{
    // Both row tables are WITHOUT ROWID, with the whole row as primary key. Rows are therefore
    // stored sorted by index, collection, equality key, order key and path, which is exactly the
    // prefix and order that scan reads. The by-path indexes serve remove.
    db.exec("CREATE TABLE IF NOT EXISTS ordered_index("
            " index_id INTEGER NOT NULL,"
            " collection_path TEXT NOT NULL,"
            " eq_key BLOB NOT NULL,"
            " order_key BLOB NOT NULL,"
            " path TEXT NOT NULL,"
            " PRIMARY KEY(index_id, collection_path, eq_key, order_key, path)) WITHOUT ROWID;"
            "CREATE INDEX IF NOT EXISTS ordered_index_by_path ON ordered_index(path);"
            "CREATE TABLE IF NOT EXISTS ordered_index_unkeyed("
            " index_id INTEGER NOT NULL,"
            " collection_path TEXT NOT NULL,"
            " eq_key BLOB NOT NULL,"
            " path TEXT NOT NULL,"
            " PRIMARY KEY(index_id, collection_path, eq_key, path)) WITHOUT ROWID;"
            "CREATE INDEX IF NOT EXISTS ordered_index_unkeyed_by_path"
            " ON ordered_index_unkeyed(path);"
            "CREATE TABLE IF NOT EXISTS ordered_index_filled(index_id INTEGER PRIMARY KEY);");
    // Runs at every startup. Any index whose id is missing from ordered_index_filled is backfilled
    // from the documents table, so a newly listed definition is filled once and never again.
    for (const OrderedIndexDefinition &index : definitions()) {
        Statement filled = db.prepare("SELECT 1 FROM ordered_index_filled WHERE index_id = ?1");
        filled.bind(1, static_cast<std::int64_t>(index.id));
        if (!filled.step())
            fill(db, index);
    }
}

// Backfills one index in a single transaction together with its ordered_index_filled mark, so the
// mark is committed only with the rows. INSERT OR IGNORE turns rows that add already wrote into
// harmless duplicates.
void OrderedIndex::fill(Database &db, const OrderedIndexDefinition &index)
{
    Transaction transaction(db);
    Statement keyed = db.prepare("INSERT OR IGNORE INTO ordered_index(index_id, collection_path,"
                                 " eq_key, order_key, path) VALUES(?1, ?2, ?3, ?4, ?5)");
    Statement unkeyed = db.prepare("INSERT OR IGNORE INTO ordered_index_unkeyed(index_id,"
                                   " collection_path, eq_key, path) VALUES(?1, ?2, ?3, ?4)");
    Statement documents = db.prepare(
        "SELECT path, collection_path, fields FROM documents WHERE collection_id = ?1");
    documents.bind(1, index.collectionId);
    // Column 1 is the collection path and column 0 the document path, matching the parameter order
    // of addRows.
    while (documents.step())
        addRows(keyed, unkeyed, index, documents.columnText(1), documents.columnText(0),
                Json::parse(documents.columnText(2)));
    Statement done = db.prepare("INSERT INTO ordered_index_filled(index_id) VALUES(?1)");
    done.bind(1, static_cast<std::int64_t>(index.id)).run();
    transaction.commit();
}

void OrderedIndex::addRows(Statement &keyed, Statement &unkeyed,
                           const OrderedIndexDefinition &index, const std::string &collectionPath,
                           const std::string &path, const Json &fields)
{
    // A document missing the order field gets no row in either table. It is therefore never read
    // through this index and never keeps plan from using it.
    const Json *orderValue = FieldPath::parse(index.orderField).lookup(fields);
    if (!orderValue)
        return;
    // For a timesOnly index, only integer and timestamp order values get rows. A string in
    // created, for example, is left out of what the meters count.
    if (index.timesOnly && ValueCodec::kindOf(*orderValue) != ValueCodec::Kind::Integer &&
        ValueCodec::kindOf(*orderValue) != ValueCodec::Kind::Timestamp)
        return;
    std::vector<const Json *> equalityValues;
    for (const std::string &field : index.equalityFields)
        equalityValues.push_back(FieldPath::parse(field).lookup(fields));
    const std::optional<std::string> eqKey = combinedKey(equalityValues);
    if (!eqKey)
        return; // an equality filter never matches it through this index
    const std::int64_t id = index.id;
    if (const std::optional<std::string> orderKey = ValueOrder::orderKey(*orderValue)) {
        // reset clears the previous execution so one prepared statement can run once per document
        // during fill, or once per matching index in add.
        keyed.reset();
        keyed.bind(1, id).bind(2, collectionPath).bindBlob(3, *eqKey).bindBlob(4, *orderKey)
            .bind(5, path).run();
    } else {
        unkeyed.reset();
        unkeyed.bind(1, id).bind(2, collectionPath).bindBlob(3, *eqKey).bind(4, path).run();
    }
}

void OrderedIndex::add(Database &db, const std::string &collectionPath, const std::string &path,
                       const Json &fields)
{
    // Definitions are matched on the last path segment, so documents of that collection id under
    // any parent get rows. The collection_path column keeps the parents apart.
    const std::string collectionId = ResourceNames::lastSegment(collectionPath);
    std::optional<Statement> keyed;
    std::optional<Statement> unkeyed;
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.collectionId != collectionId)
            continue;
        // Statements are prepared only when some definition matches, and then once for all
        // matching definitions. A document of an unindexed collection prepares nothing.
        if (!keyed) {
            keyed.emplace(db.prepare("INSERT OR IGNORE INTO ordered_index(index_id,"
                                     " collection_path, eq_key, order_key, path)"
                                     " VALUES(?1, ?2, ?3, ?4, ?5)"));
            unkeyed.emplace(db.prepare("INSERT OR IGNORE INTO ordered_index_unkeyed(index_id,"
                                       " collection_path, eq_key, path) VALUES(?1, ?2, ?3, ?4)"));
        }
        addRows(*keyed, *unkeyed, index, collectionPath, path, fields);
    }
}

// Deletes the path's rows of every index at once, through the by-path indexes. A changed document
// needs this before add; otherwise INSERT OR IGNORE would keep its stale keys beside the new ones.
void OrderedIndex::remove(Database &db, const std::string &path)
{
    db.prepare("DELETE FROM ordered_index WHERE path = ?1").bind(1, path).run();
    db.prepare("DELETE FROM ordered_index_unkeyed WHERE path = ?1").bind(1, path).run();
}

std::optional<OrderedIndex::Plan> OrderedIndex::plan(Database &db, const Query &query)
{
    // Only a query ordered by one field and then by name, both in the same direction, matches the
    // rows' (order key, path) order. Collection-group queries and queries without a filter get no
    // plan.
    if (query.allDescendants || !query.where || query.orderBy.size() != 2
        || query.orderBy[0].field.isDocumentName() || !query.orderBy[1].field.isDocumentName()
        || query.orderBy[0].descending != query.orderBy[1].descending)
        return std::nullopt;
    Terms terms;
    if (!collectTerms(*query.where, terms))
        return std::nullopt;
    const std::string orderField = query.orderBy[0].field.canonical();
    // A range on any other field cannot act as a bound on the rows read, so such a query is not
    // planned.
    for (const Filter *range : terms.ranges) {
        if (range->field.canonical() != orderField)
            return std::nullopt;
    }
    // The index whose equality fields the query names most of, with the values it names.
    const OrderedIndexDefinition *best = nullptr;
    std::vector<const Json *> bestValues;
    // An index is tried only if it has strictly more equality fields than the current best, so
    // among indexes of equal size the first in definitions() wins. Example: scan_events filtered
    // on userId and locationId and ordered by scanTime takes index 2, then index 8 replaces it;
    // index 12 is skipped as timesOnly.
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.timesOnly || index.collectionId != query.collectionId ||
            index.orderField != orderField ||
            (best && best->equalityFields.size() >= index.equalityFields.size()))
            continue;
        std::vector<const Json *> values;
        for (const std::string &field : index.equalityFields) {
            // Takes the first equality on the field. A second equality on the same field, or
            // equalities on fields the index lacks, are left to the caller's exact filter.
            for (const Filter *filter : terms.equalities) {
                if (filter->field.canonical() == field) {
                    values.push_back(&filter->value);
                    break;
                }
            }
        }
        if (values.size() == index.equalityFields.size()) {
            best = &index;
            bestValues = std::move(values);
        }
    }
    if (!best)
        return std::nullopt;
    Plan plan;
    plan.index = best;
    plan.collectionPath = query.parentPath.empty() ? query.collectionId
                                                   : query.parentPath + "/" + query.collectionId;
    // Never empty-handed: every value comes from an equality that collectTerms accepted only
    // because it had an equality key.
    plan.equalityKey = *combinedKey(bestValues);
    plan.descending = query.orderBy[0].descending;
    for (const Filter *range : terms.ranges) {
        if (!narrowToRange(plan, *range))
            return std::nullopt;
    }
    narrowToCursor(plan, query.startAt, true);
    narrowToCursor(plan, query.endAt, false);
    // Without a range, the query could match documents filed only in ordered_index_unkeyed, which
    // scan never reads. If any exist for this index, collection and key, no plan is returned, so
    // no result is lost.
    if (terms.ranges.empty()) {
        Statement unkeyed = db.prepare("SELECT 1 FROM ordered_index_unkeyed WHERE index_id = ?1"
                                       " AND collection_path = ?2 AND eq_key = ?3 LIMIT 1");
        unkeyed.bind(1, static_cast<std::int64_t>(best->id))
            .bind(2, plan.collectionPath)
            .bindBlob(3, plan.equalityKey);
        if (unkeyed.step())
            return std::nullopt;
    }
    return plan;
}

// Reads rows in (order key, path) order, with both columns in the query's direction to match its
// two orderBy entries. The join supplies each document's current fields and times. ?4 and ?5 are
// bound only when their bound exists; SQLite accepts the gap.
void OrderedIndex::scan(Database &db, const Plan &plan,
                        const std::function<bool(StoredDocument &&)> &visit)
{
    // The SQL text depends only on the direction and the kinds of bounds.
    std::string sql = "SELECT d.path, d.fields, d.create_time, d.update_time FROM ordered_index o"
                      " JOIN documents d ON d.path = o.path WHERE o.index_id = ?1"
                      " AND o.collection_path = ?2 AND o.eq_key = ?3";
    if (plan.low)
        sql += plan.low->inclusive ? " AND o.order_key >= ?4" : " AND o.order_key > ?4";
    if (plan.high)
        sql += plan.high->inclusive ? " AND o.order_key <= ?5" : " AND o.order_key < ?5";
    sql += plan.descending ? " ORDER BY o.order_key DESC, o.path DESC"
                           : " ORDER BY o.order_key ASC, o.path ASC";
    Statement rows = db.prepare(sql);
    rows.bind(1, static_cast<std::int64_t>(plan.index->id))
        .bind(2, plan.collectionPath)
        .bindBlob(3, plan.equalityKey);
    if (plan.low)
        rows.bindBlob(4, plan.low->key);
    if (plan.high)
        rows.bindBlob(5, plan.high->key);
    while (rows.step()) {
        // Stops stepping as soon as visit declines, so a page of k documents reads about k rows
        // rather than the whole key.
        if (!visit(readRow(rows)))
            return;
    }
}

// Linear search with exact comparison of the field list, order included; the first match in
// definitions() is returned.
const OrderedIndexDefinition *OrderedIndex::find(const std::string &collectionId,
                                                 const std::vector<std::string> &equalityFields,
                                                 const std::string &orderField, bool timesOnly)
{
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.collectionId == collectionId && index.equalityFields == equalityFields &&
            index.orderField == orderField && index.timesOnly == timesOnly)
            return &index;
    }
    return nullptr;
}

void OrderedIndex::scanKeys(Database &db, const OrderedIndexDefinition &index,
                            const std::string &collectionPath,
                            const std::vector<Json> &equalityValues, const std::string &low,
                            const std::string &high,
                            const std::function<void(std::string_view orderKey)> &visit)
{
    std::vector<const Json *> values;
    for (const Json &value : equalityValues)
        values.push_back(&value);
    const std::optional<std::string> eqKey = combinedKey(values);
    // The count is checked because the key format differs for one value and for several. An index
    // of two fields given one value would otherwise be read with the wrong key.
    if (!eqKey || values.size() != index.equalityFields.size())
        throw std::invalid_argument("the equality values do not fit the index");
    // The rows' primary key holds every column read: no document is touched.
    Statement rows = db.prepare("SELECT order_key FROM ordered_index WHERE index_id = ?1"
                                " AND collection_path = ?2 AND eq_key = ?3"
                                " AND order_key BETWEEN ?4 AND ?5 ORDER BY order_key");
    rows.bind(1, static_cast<std::int64_t>(index.id))
        .bind(2, collectionPath)
        .bindBlob(3, *eqKey)
        .bindBlob(4, low)
        .bindBlob(5, high);
    // columnBlob's view points into the current row, which the next step replaces; this is why the
    // key is valid for the call only.
    while (rows.step())
        visit(rows.columnBlob(0));
}

// Column positions follow scan's select list, so a change to either one needs the same change in
// the other.
StoredDocument OrderedIndex::readRow(Statement &rows)
{
    StoredDocument doc;
    doc.path = rows.columnText(0);
    doc.fields = Json::parse(rows.columnText(1));
    doc.createMicros = rows.columnInt(2);
    doc.updateMicros = rows.columnInt(3);
    return doc;
}

} // namespace devserver
