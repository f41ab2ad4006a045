/*
 * Keeps, per collection path, a running count of documents for each value of the fields that
 * ordered indexes use as their only equality field, so an equality count is one row lookup.
 * countedFields() derives the tracked (collection id, field) pairs once from the OrderedIndex
 * definitions. createSchema() backfills each pair from field_index the first time that pair
 * appears, and marks it done in equality_count_fields. change() moves a value's count by the
 * document's own field_index row, so it depends on that row existing when it runs. count() reads
 * the stored number.
 */
#include "equality_count.h"

#include "ordered_index.h"
#include "resource_names.h"

#include <algorithm>

namespace devserver {

namespace {

// The (collection id, field) pairs counted: the field of each ordered index with a single
// equality field, each pair once.
const std::vector<std::pair<std::string, std::string>> &countedFields()
{
    // Built on the first call and reused afterwards. Indexes with two or more equality fields are
    // skipped, and repeated pairs collapse into one. For example, two indexes on members that both
    // have userId as their only equality field give the single pair (members, userId).
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const OrderedIndexDefinition &index : OrderedIndex::definitions()) {
            std::pair<std::string, std::string> pair{index.collectionId,
                                                     index.equalityFields.front()};
            if (index.equalityFields.size() == 1
                && std::find(out.begin(), out.end(), pair) == out.end())
                out.push_back(std::move(pair));
        }
        return out;
    }();
    return list;
}

bool counted(const std::string &collectionPath, const std::string &field)
{
    // Matches on the last segment of the collection path, so subcollections with the same id under
    // different parents share one pair.
    const std::pair<std::string, std::string> pair{ResourceNames::lastSegment(collectionPath),
                                                   field};
    const auto &fields = countedFields();
    return std::find(fields.begin(), fields.end(), pair) != fields.end();
}

} // namespace

void EqualityCount::createSchema(Database &db)
{
    db.exec("CREATE TABLE IF NOT EXISTS equality_count("
            " collection_path TEXT NOT NULL,"
            " field TEXT NOT NULL,"
            " value_key BLOB NOT NULL,"
            " n INTEGER NOT NULL,"
            " PRIMARY KEY(collection_path, field, value_key)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS equality_count_fields("
            " collection_id TEXT NOT NULL, field TEXT NOT NULL,"
            " PRIMARY KEY(collection_id, field)) WITHOUT ROWID;");
    // Each counted field is filled once, when first declared: a database made before an index
    // was added gets that index's numbers now instead of counting from nothing.
    Transaction transaction(db);
    // The marker row in equality_count_fields makes this backfill run once per pair across
    // restarts, not on every startup.
    for (const auto &[collectionId, field] : countedFields()) {
        Statement filled = db.prepare(
            "SELECT 1 FROM equality_count_fields WHERE collection_id = ?1 AND field = ?2");
        filled.bind(1, collectionId).bind(2, field);
        if (filled.step())
            continue;
        // Clears old counts for every collection path of this id first. INSERT OR REPLACE below
        // only overwrites values that still have index rows, so a value with no rows left would
        // otherwise keep a stale number.
        db.prepare("DELETE FROM equality_count WHERE field = ?2 AND collection_path IN"
                   " (SELECT DISTINCT collection_path FROM documents WHERE collection_id = ?1)")
            .bind(1, collectionId)
            .bind(2, field)
            .run();
        // Counts field_index rows per value. The join with documents limits the rows to
        // collections with this id, under any parent path.
        db.prepare("INSERT OR REPLACE INTO equality_count(collection_path, field, value_key, n)"
                   " SELECT f.collection_path, f.field, f.value_key, COUNT(*) FROM field_index f"
                   " JOIN documents d ON d.path = f.path"
                   " WHERE d.collection_id = ?1 AND f.field = ?2"
                   " GROUP BY f.collection_path, f.field, f.value_key")
            .bind(1, collectionId)
            .bind(2, field)
            .run();
        db.prepare("INSERT INTO equality_count_fields(collection_id, field) VALUES(?1, ?2)")
            .bind(1, collectionId)
            .bind(2, field)
            .run();
    }
    // All pairs are filled in one transaction, so a failure leaves no marker without its counts.
    transaction.commit();
}

// Upserts the count of the value found in the document's index row. The first add starts the row
// at delta, and later calls add delta to it. If the document has no index row for the field, the
// SELECT yields nothing and no count changes. Example: three members with userId value key K give
// n=3; addPath for a fourth gives 4, and removePath of one gives 3 again.
void EqualityCount::change(Database &db, const std::string &collectionPath,
                           const std::string &path, int delta)
{
    const std::string collectionIdOfPath = ResourceNames::lastSegment(collectionPath);
    for (const auto &[collectionId, field] : countedFields()) {
        if (collectionId != collectionIdOfPath)
            continue;
        // The document's own index row for the field, if it has one (at most one per path).
        db.prepare("INSERT INTO equality_count(collection_path, field, value_key, n)"
                   " SELECT collection_path, field, value_key, ?4 FROM field_index"
                   " WHERE collection_path = ?1 AND field = ?2 AND path = ?3"
                   " ON CONFLICT(collection_path, field, value_key) DO UPDATE SET n = n + ?4")
            .bind(1, collectionPath)
            .bind(2, field)
            .bind(3, path)
            .bind(4, static_cast<std::int64_t>(delta))
            .run();
    }
}

void EqualityCount::addPath(Database &db, const std::string &collectionPath,
                            const std::string &path)
{
    change(db, collectionPath, path, 1);
}

void EqualityCount::removePath(Database &db, const std::string &collectionPath,
                               const std::string &path)
{
    change(db, collectionPath, path, -1);
}

std::optional<std::int64_t> EqualityCount::count(Database &db, const std::string &collectionPath,
                                                 const std::string &field,
                                                 const std::string &valueKey)
{
    // nullopt means the pair is not tracked, which is different from a count of zero.
    if (!counted(collectionPath, field))
        return std::nullopt;
    Statement select = db.prepare("SELECT n FROM equality_count WHERE collection_path = ?1"
                                  " AND field = ?2 AND value_key = ?3");
    // The value key is bound as a blob to match the BLOB column. In SQLite a text value never
    // equals a blob.
    select.bind(1, collectionPath).bind(2, field).bindBlob(3, valueKey);
    // A missing row means no document currently has this value, so the count is 0.
    return select.step() ? select.columnInt(0) : 0;
}

} // namespace devserver
