#include "ordered_index.h"

#include "resource_names.h"
#include "value_order.h"

#include <stdexcept>

namespace devserver {

namespace {

// The equality filters of an AND (or a single filter), or none when the filter holds anything
// else.
bool collectEqualities(const Filter &filter, std::vector<const Filter *> &out)
{
    if (filter.kind == Filter::Kind::Composite) {
        if (filter.op != "AND" && filter.filters.size() != 1)
            return false;
        for (const Filter &child : filter.filters) {
            if (!collectEqualities(child, out))
                return false;
        }
        return true;
    }
    if (filter.kind != Filter::Kind::Field || filter.op != "EQUAL" || filter.field.isDocumentName()
        || !ValueOrder::equalityKey(filter.value))
        return false;
    out.push_back(&filter);
    return true;
}

} // namespace

const std::vector<OrderedIndexDefinition> &OrderedIndex::definitions()
{
    // The ids are stored with the rows: never reuse one for another definition.
    static const std::vector<OrderedIndexDefinition> list = {
        {1, "members", "userId", "created"},
        {2, "scan_events", "userId", "scanTime"},
        {3, "locations", "userId", "created"},
        {4, "templates", "userId", "created"},
        {5, "membership_plans", "userId", "created"},
        {6, "employee_sessions", "memberId", "loginTime"},
        {7, "passes", "memberId", "created"},
        {8, "passes", "userId", "created"},
    };
    return list;
}

void OrderedIndex::createSchema(Database &db)
{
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
    for (const OrderedIndexDefinition &index : definitions()) {
        Statement filled = db.prepare("SELECT 1 FROM ordered_index_filled WHERE index_id = ?1");
        filled.bind(1, static_cast<std::int64_t>(index.id));
        if (!filled.step())
            fill(db, index);
    }
}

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
    const Json *equalityValue = FieldPath::parse(index.equalityField).lookup(fields);
    const Json *orderValue = FieldPath::parse(index.orderField).lookup(fields);
    if (!equalityValue || !orderValue)
        return;
    const std::optional<std::string> eqKey = ValueOrder::equalityKey(*equalityValue);
    if (!eqKey)
        return; // an equality filter never matches it through this index
    const std::int64_t id = index.id;
    if (const std::optional<std::string> orderKey = ValueOrder::orderKey(*orderValue)) {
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
    const std::string collectionId = ResourceNames::lastSegment(collectionPath);
    std::optional<Statement> keyed;
    std::optional<Statement> unkeyed;
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.collectionId != collectionId)
            continue;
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

void OrderedIndex::remove(Database &db, const std::string &path)
{
    db.prepare("DELETE FROM ordered_index WHERE path = ?1").bind(1, path).run();
    db.prepare("DELETE FROM ordered_index_unkeyed WHERE path = ?1").bind(1, path).run();
}

std::optional<OrderedIndex::Plan> OrderedIndex::plan(Database &db, const Query &query)
{
    if (query.allDescendants || !query.where || query.orderBy.size() != 2
        || query.orderBy[0].field.isDocumentName() || !query.orderBy[1].field.isDocumentName()
        || query.orderBy[0].descending != query.orderBy[1].descending)
        return std::nullopt;
    std::vector<const Filter *> equalities;
    if (!collectEqualities(*query.where, equalities))
        return std::nullopt;
    const std::string orderField = query.orderBy[0].field.canonical();
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.collectionId != query.collectionId || index.orderField != orderField)
            continue;
        for (const Filter *filter : equalities) {
            if (filter->field.canonical() != index.equalityField)
                continue;
            Plan plan;
            plan.index = &index;
            plan.collectionPath = query.parentPath.empty()
                ? query.collectionId
                : query.parentPath + "/" + query.collectionId;
            plan.equalityKey = *ValueOrder::equalityKey(filter->value);
            plan.descending = query.orderBy[0].descending;
            if (query.startAt && !query.startAt->values.empty()) {
                plan.startKey = ValueOrder::orderKey(query.startAt->values[0]);
                if (!plan.startKey)
                    return std::nullopt;
            }
            Statement unkeyed = db.prepare("SELECT 1 FROM ordered_index_unkeyed WHERE index_id ="
                                           " ?1 AND collection_path = ?2 AND eq_key = ?3 LIMIT 1");
            unkeyed.bind(1, static_cast<std::int64_t>(index.id))
                .bind(2, plan.collectionPath)
                .bindBlob(3, plan.equalityKey);
            if (unkeyed.step())
                return std::nullopt;
            return plan;
        }
    }
    return std::nullopt;
}

void OrderedIndex::scan(Database &db, const Plan &plan,
                        const std::function<bool(StoredDocument &&)> &visit)
{
    // The SQL text depends only on the direction and whether there is a start key.
    std::string sql = "SELECT d.path, d.fields, d.create_time, d.update_time FROM ordered_index o"
                      " JOIN documents d ON d.path = o.path WHERE o.index_id = ?1"
                      " AND o.collection_path = ?2 AND o.eq_key = ?3";
    if (plan.startKey)
        sql += plan.descending ? " AND o.order_key <= ?4" : " AND o.order_key >= ?4";
    sql += plan.descending ? " ORDER BY o.order_key DESC, o.path DESC"
                           : " ORDER BY o.order_key ASC, o.path ASC";
    Statement rows = db.prepare(sql);
    rows.bind(1, static_cast<std::int64_t>(plan.index->id))
        .bind(2, plan.collectionPath)
        .bindBlob(3, plan.equalityKey);
    if (plan.startKey)
        rows.bindBlob(4, *plan.startKey);
    while (rows.step()) {
        if (!visit(readRow(rows)))
            return;
    }
}

const OrderedIndexDefinition *OrderedIndex::find(const std::string &collectionId,
                                                 const std::string &equalityField,
                                                 const std::string &orderField)
{
    for (const OrderedIndexDefinition &index : definitions()) {
        if (index.collectionId == collectionId && index.equalityField == equalityField &&
            index.orderField == orderField)
            return &index;
    }
    return nullptr;
}

void OrderedIndex::scanRange(Database &db, const OrderedIndexDefinition &index,
                             const std::string &collectionPath, const std::string &equalityKey,
                             const std::string &low, const std::string &high,
                             const std::vector<FieldPath> &only,
                             const std::function<void(StoredDocument &&)> &visit)
{
    // With `only`, SQLite takes the few values out of the stored text, which costs a fraction
    // of parsing every document whole.
    std::string columns = only.empty() ? "d.fields" : "NULL";
    std::vector<std::string> jsonPaths;
    for (const FieldPath &field : only) {
        std::string path = "$";
        for (std::size_t i = 0; i < field.segments().size(); ++i) {
            const std::string &segment = field.segments()[i];
            if (segment.find('"') != std::string::npos)
                throw std::invalid_argument("a projected field name holds a double quote");
            path += (i ? ".mapValue.fields.\"" : ".\"") + segment + "\"";
        }
        jsonPaths.push_back(path);
        columns += ", json_extract(d.fields, ?" + std::to_string(5 + jsonPaths.size()) + ")";
    }
    Statement rows = db.prepare(
        "SELECT d.path, " + columns + ", d.create_time, d.update_time FROM ordered_index o"
        " JOIN documents d ON d.path = o.path WHERE o.index_id = ?1 AND o.collection_path = ?2"
        " AND o.eq_key = ?3 AND o.order_key BETWEEN ?4 AND ?5"
        " ORDER BY o.order_key ASC, o.path ASC");
    rows.bind(1, static_cast<std::int64_t>(index.id))
        .bind(2, collectionPath)
        .bindBlob(3, equalityKey)
        .bindBlob(4, low)
        .bindBlob(5, high);
    for (std::size_t i = 0; i < jsonPaths.size(); ++i)
        rows.bind(static_cast<int>(6 + i), jsonPaths[i]);
    const int last = 2 + static_cast<int>(only.size());
    while (rows.step()) {
        if (only.empty()) {
            visit(readRow(rows));
            continue;
        }
        StoredDocument doc;
        doc.path = rows.columnText(0);
        doc.fields = Json::object();
        for (std::size_t i = 0; i < only.size(); ++i) {
            if (rows.columnIsNull(static_cast<int>(2 + i)))
                continue;
            Json *at = &doc.fields;
            const std::vector<std::string> &segments = only[i].segments();
            for (std::size_t k = 0; k + 1 < segments.size(); ++k)
                at = &(*at)[segments[k]]["mapValue"]["fields"];
            (*at)[segments.back()] = Json::parse(rows.columnText(static_cast<int>(2 + i)));
        }
        doc.createMicros = rows.columnInt(last);
        doc.updateMicros = rows.columnInt(last + 1);
        visit(std::move(doc));
    }
}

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
