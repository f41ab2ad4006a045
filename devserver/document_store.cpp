/*
 * Keeps documents in SQLite and, inside the same transaction as each document write, the rows of
 * field_index plus the EqualityCount, OrderedIndex and SearchRows tables. commit() is the write
 * path: under the database mutex it checks each write's precondition against the document as read
 * so far, computes the new fields with DocumentWriter, shows them to the guard, then calls store()
 * or remove(), which rebuild or delete every index row of that path. Reads turn rows into
 * StoredDocument values through readRows(). Equality lookups and counts share one generated
 * INTERSECT query over field_index.
 */
#include "document_store.h"

#include "api_error.h"
#include "document_writer.h"
#include "equality_count.h"
#include "ordered_index.h"
#include "resource_names.h"
#include "search_rows.h"
#include "timestamp.h"
#include "value_order.h"

#include <algorithm>

namespace devserver {

namespace {

// Limit on the serialized JSON of a document's fields, checked in store(); the error text there
// spells out the same number.
constexpr std::size_t kMaxDocumentBytes = 1048576;

} // namespace

DocumentStore::DocumentStore(Database &db, const ResourceNames &names)
    : _db(db)
    , _names(names)
{
    // The latest stored update time seeds the commit clock, so that after a restart new commit
    // times still exceed every stored one; an empty table gives 0 through COALESCE.
    createSchema();
    Statement latest = _db.prepare("SELECT COALESCE(MAX(update_time), 0) FROM documents");
    if (latest.step())
        _lastCommitMicros = latest.columnInt(0);
}

void DocumentStore::createSchema()
{
    // Each statement is guarded by IF [NOT] EXISTS, so running this on an existing file only drops
    // the index documents_by_collection. field_index holds one row per indexed leaf and document;
    // its primary key leads with collection, field and key, so an equality lookup is a range of
    // it, and field_index_by_path lets a document's rows be deleted without a scan.
    _db.exec("CREATE TABLE IF NOT EXISTS documents("
             " path TEXT NOT NULL UNIQUE,"
             " collection_path TEXT NOT NULL,"
             " collection_id TEXT NOT NULL,"
             " fields TEXT NOT NULL,"
             " create_time INTEGER NOT NULL,"
             " update_time INTEGER NOT NULL);"
             // By collection and path: a collection's documents in name order (listPage()).
             "CREATE INDEX IF NOT EXISTS documents_by_collection_path"
             " ON documents(collection_path, path);"
             "DROP INDEX IF EXISTS documents_by_collection;"
             "CREATE INDEX IF NOT EXISTS documents_by_collection_id ON documents(collection_id);"
             "CREATE TABLE IF NOT EXISTS field_index("
             " collection_path TEXT NOT NULL,"
             " field TEXT NOT NULL,"
             " value_key BLOB NOT NULL,"
             " path TEXT NOT NULL,"
             " PRIMARY KEY(collection_path, field, value_key, path)) WITHOUT ROWID;"
             "CREATE INDEX IF NOT EXISTS field_index_by_path ON field_index(path);");
    EqualityCount::createSchema(_db);
    OrderedIndex::createSchema(_db);
    SearchRows::createSchema(_db);
}

// Columns are read by position 0 to 3, so the statement must select them in that order; the fields
// text is parsed back into JSON, and Json::parse throws on text that is not valid JSON.
std::vector<StoredDocument> DocumentStore::readRows(Statement &statement)
{
    std::vector<StoredDocument> out;
    while (statement.step()) {
        StoredDocument doc;
        doc.path = statement.columnText(0);
        doc.fields = Json::parse(statement.columnText(1));
        doc.createMicros = statement.columnInt(2);
        doc.updateMicros = statement.columnInt(3);
        out.push_back(std::move(doc));
    }
    return out;
}

std::optional<StoredDocument> DocumentStore::get(const std::string &path)
{
    Database::ReadScope scope(_db);
    Statement select =
        _db.prepare("SELECT path, fields, create_time, update_time FROM documents WHERE path = ?1");
    select.bind(1, path);
    auto rows = readRows(select);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<StoredDocument> DocumentStore::listCollection(const std::string &collectionPath)
{
    Database::ReadScope scope(_db);
    Statement select = _db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                   " WHERE collection_path = ?1");
    select.bind(1, collectionPath);
    return readRows(select);
}

std::vector<StoredDocument> DocumentStore::listPage(const std::string &collectionPath,
                                                    const std::string &after, std::int64_t limit)
{
    // Within one collection the name order is the byte order of the ids, which SQLite's
    // comparison of the paths keeps (they share the collection's prefix). A cursor elsewhere
    // is placed by the name order itself: below the collection, by the id it starts with (a
    // deeper path follows its document); outside it, before or after every document at once.
    const std::string prefix = collectionPath + "/";
    // Example with collection "a/c": after "a/c/d1/sub/x" keeps "a/c/d1", so the page starts past
    // d1 and everything below it; after "a/c/d1" has no further slash, find gives npos and the
    // whole string is kept. An empty after keeps "a/c/", which every document path of the
    // collection exceeds.
    std::string lowest = prefix;
    if (!after.empty()) {
        if (after.compare(0, prefix.size(), prefix) == 0) {
            const std::size_t slash = after.find('/', prefix.size());
            lowest = after.substr(0, slash);
        } else if (ResourceNames::comparePaths(prefix + "x", after) < 0) {
            // Reached when after lies outside the collection and sorts past prefix + "x", which
            // stands for a document of it, so the cursor is beyond the whole collection; otherwise
            // lowest stays the prefix and the page starts at the first document.
            return {};
        }
    }
    Database::ReadScope scope(_db);
    Statement select = _db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                   " WHERE collection_path = ?1 AND path > ?2"
                                   " ORDER BY path LIMIT ?3");
    select.bind(1, collectionPath).bind(2, lowest).bind(3, limit);
    return readRows(select);
}

std::vector<StoredDocument> DocumentStore::listCollectionGroup(const std::string &parentPath,
                                                               const std::string &collectionId)
{
    // Every document with this collection id is read, under any parent, and those outside
    // parentPath are dropped afterwards, so the cost follows the whole collection group rather
    // than the result.
    Database::ReadScope scope(_db);
    Statement select = _db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                   " WHERE collection_id = ?1");
    select.bind(1, collectionId);
    auto rows = readRows(select);
    if (parentPath.empty())
        return rows;
    // The trailing slash keeps a sibling such as "a/bc/x" out when parentPath is "a/b".
    std::string prefix = parentPath + "/";
    std::erase_if(rows, [&](const StoredDocument &doc) {
        return doc.path.compare(0, prefix.size(), prefix) != 0;
    });
    return rows;
}

namespace {

// The paths of `collectionPath` (?1) whose fields have the equality keys, as an INTERSECT of
// index lookups. The SQL text depends only on the number of pairs; every value is bound.
std::string equalPaths(std::size_t pairs)
{
    std::string sql;
    for (std::size_t i = 0; i < pairs; ++i) {
        if (i)
            sql += " INTERSECT ";
        // Pair i uses ?(2+2i) for the field and ?(3+2i) for the key, so two pairs give ?2, ?3
        // INTERSECT ?4, ?5; bindEqualPaths() must follow the same numbering.
        sql += "SELECT path FROM field_index WHERE collection_path = ?1 AND field = ?" +
               std::to_string(2 + 2 * i) + " AND value_key = ?" + std::to_string(3 + 2 * i);
    }
    return sql;
}

void bindEqualPaths(Statement &select, const std::string &collectionPath,
                    const std::vector<std::pair<std::string, std::string>> &fieldKeys)
{
    select.bind(1, collectionPath);
    for (std::size_t i = 0; i < fieldKeys.size(); ++i) {
        select.bind(static_cast<int>(2 + 2 * i), fieldKeys[i].first);
        // The key is bound as a blob, as indexLeaves() stores it; SQLite never finds a text value
        // equal to a blob, so a text binding would match no row.
        select.bindBlob(static_cast<int>(3 + 2 * i), fieldKeys[i].second);
    }
}

} // namespace

std::vector<StoredDocument>
DocumentStore::findEqual(const std::string &collectionPath,
                         const std::vector<std::pair<std::string, std::string>> &fieldKeys)
{
    Database::ReadScope scope(_db);
    // The intersection yields the paths that match every pair; the documents are then fetched by
    // path, with no ORDER BY.
    Statement select = _db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                   " WHERE path IN (" +
                                   equalPaths(fieldKeys.size()) + ")");
    bindEqualPaths(select, collectionPath, fieldKeys);
    return readRows(select);
}

std::int64_t
DocumentStore::countEqual(const std::string &collectionPath,
                          const std::vector<std::pair<std::string, std::string>> &fieldKeys)
{
    Database::ReadScope scope(_db);
    // A single pair may be answered from EqualityCount; when that gives no number, or with several
    // pairs, the rows of the INTERSECT query are counted instead.
    if (fieldKeys.size() == 1) {
        if (std::optional<std::int64_t> n = EqualityCount::count(
                _db, collectionPath, fieldKeys.front().first, fieldKeys.front().second))
            return *n;
    }
    Statement select = _db.prepare("SELECT COUNT(*) FROM (" + equalPaths(fieldKeys.size()) + ")");
    bindEqualPaths(select, collectionPath, fieldKeys);
    return select.step() ? select.columnInt(0) : 0;
}

std::int64_t DocumentStore::nextCommitMicros()
{
    // Strictly increasing, so that an update time identifies one version of a document.
    _lastCommitMicros = std::max(Timestamp::nowMicros(), _lastCommitMicros + 1);
    // Example: a clock reading 500 after a commit at 500 yields 501, and a clock that stepped back
    // to 400 also yields 501.
    return _lastCommitMicros;
}

CommitResult DocumentStore::commit(const std::vector<Write> &writes, const WriteGuard &guard)
{
    // The mutex is recursive, so the get() calls below, made while it is held, read inside this
    // transaction, and each write sees the documents left by the earlier writes of the same
    // commit.
    std::lock_guard lock(_db.mutex());
    Transaction transaction(_db);
    CommitResult result;
    // The previous clock value is kept so that a failed commit hands its time back; the
    // transaction then ends without commit() and nothing is stored.
    std::int64_t previousCommit = _lastCommitMicros;
    result.commitMicros = nextCommitMicros();
    try {
        for (const Write &write : writes) {
            std::optional<StoredDocument> existing = get(write.path);
            const std::string name = _names.fullName(write.path);
            const Precondition &pre = write.precondition;
            if (pre.kind == Precondition::Kind::Exists && pre.exists && !existing)
                throw ApiError::notFound("No document to update: " + name);
            if (pre.kind == Precondition::Kind::Exists && !pre.exists && existing)
                throw ApiError::alreadyExists("Document already exists: " + name);
            // An update-time precondition matches only the exact stored microsecond with zero
            // extra nanoseconds, since stored times have no finer part: 1,000,000 µs with
            // updateNanos 0 can match, with updateNanos 500 never does.
            if (pre.kind == Precondition::Kind::UpdateTime &&
                (!existing || existing->updateMicros != pre.updateMicros || pre.updateNanos != 0))
                throw ApiError::failedPrecondition(
                    existing ? "The document " + name + " was changed since the given update time."
                             : "No document to update: " + name);
            WriteResult writeResult;
            // A delete passes null as the document after it and succeeds even when no document
            // exists; its result then has no update time.
            if (write.kind == Write::Kind::Delete) {
                if (guard)
                    guard(write.path, existing ? &existing->fields : nullptr, nullptr);
                if (existing)
                    remove(write.path);
                result.results.push_back(std::move(writeResult));
                continue;
            }
            StoredDocument next;
            next.path = write.path;
            std::optional<Json> current;
            if (existing)
                current = existing->fields;
            // The new fields are computed from a copy of the existing ones; transform results go
            // into this write's own result.
            next.fields = DocumentWriter::apply(current, write, result.commitMicros,
                                                writeResult.transformResults);
            if (guard)
                guard(write.path, existing ? &existing->fields : nullptr, &next.fields);
            // An update keeps the original creation time, while a new document is created and
            // updated at the commit time.
            next.createMicros = existing ? existing->createMicros : result.commitMicros;
            next.updateMicros = result.commitMicros;
            store(next, existing.has_value());
            writeResult.hasUpdateTime = true;
            writeResult.updateMicros = result.commitMicros;
            result.results.push_back(std::move(writeResult));
        }
        transaction.commit();
    } catch (...) {
        _lastCommitMicros = previousCommit;
        throw;
    }
    return result;
}

void DocumentStore::store(const StoredDocument &document, bool existed)
{
    // The limit counts the bytes of the compact JSON text, the same text that is stored in the
    // fields column.
    std::string text = document.fields.dump();
    if (text.size() > kMaxDocumentBytes)
        throw ApiError::invalidArgument("Document \"" + _names.fullName(document.path) +
                                        "\" is larger than 1,048,576 bytes.");
    const std::string collectionPath = ResourceNames::collectionOf(document.path);
    // An update keeps the row, with its create_time and collection columns, and drops the path's
    // old equality rows, which are rebuilt below from the new fields; its OrderedIndex rows are
    // likewise removed and re-added.
    if (existed) {
        Statement update = _db.prepare("UPDATE documents SET fields = ?2, update_time = ?3"
                                       " WHERE path = ?1");
        update.bind(1, document.path).bind(2, text).bind(3, document.updateMicros).run();
        EqualityCount::removePath(_db, collectionPath, document.path);
        Statement clear = _db.prepare("DELETE FROM field_index WHERE path = ?1");
        clear.bind(1, document.path).run();
    } else {
        // collection_id holds ResourceNames::lastSegment of the collection path, the value
        // listCollectionGroup() selects by.
        Statement insert = _db.prepare(
            "INSERT INTO documents(path, collection_path, collection_id, fields, create_time,"
            " update_time) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, document.path)
            .bind(2, collectionPath)
            .bind(3, ResourceNames::lastSegment(collectionPath))
            .bind(4, text)
            .bind(5, document.createMicros)
            .bind(6, document.updateMicros)
            .run();
    }
    // INSERT OR IGNORE skips a row whose primary key is already present instead of failing the
    // commit; indexLeaves() reuses this one statement for every leaf.
    Statement index = _db.prepare("INSERT OR IGNORE INTO field_index(collection_path, field,"
                                  " value_key, path) VALUES(?1, ?2, ?3, ?4)");
    // Top-level field names start with an empty prefix.
    indexLeaves(index, collectionPath, document.path, document.fields, "");
    EqualityCount::addPath(_db, collectionPath, document.path);
    if (existed)
        OrderedIndex::remove(_db, document.path);
    OrderedIndex::add(_db, collectionPath, document.path, document.fields);
    SearchRows::add(_db, collectionPath, document.path, document.fields);
}

void DocumentStore::indexLeaves(Statement &insert, const std::string &collectionPath,
                                const std::string &path, const Json &fields,
                                const std::string &prefix)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Each segment is quoted and nested names are joined with ".", so a field a holding a map
        // with b is indexed under the quoted a, a dot, then the quoted b, the form that
        // findEqual() callers must pass.
        std::string field = prefix + FieldPath::quoteSegment(it.key());
        const Json &value = it.value();
        // A map value is never indexed itself, only its leaves; a map without a fields member adds
        // nothing.
        auto map = value.find("mapValue");
        if (map != value.end()) {
            auto inner = map->find("fields");
            if (inner != map->end())
                indexLeaves(insert, collectionPath, path, *inner, field + ".");
            continue;
        }
        // Values for which ValueOrder gives no equality key are left out of the index.
        if (auto key = ValueOrder::equalityKey(value)) {
            // reset() lets the one prepared statement run again with new bindings.
            insert.reset();
            insert.bind(1, collectionPath).bind(2, field).bindBlob(3, *key).bind(4, path).run();
        }
    }
}

void DocumentStore::remove(const std::string &path)
{
    // Called by commit() inside its transaction: the document row goes together with every search,
    // equality, count and ordered-index row of its path.
    SearchRows::remove(_db, path);
    Statement del = _db.prepare("DELETE FROM documents WHERE path = ?1");
    del.bind(1, path).run();
    EqualityCount::removePath(_db, ResourceNames::collectionOf(path), path);
    Statement clear = _db.prepare("DELETE FROM field_index WHERE path = ?1");
    clear.bind(1, path).run();
    OrderedIndex::remove(_db, path);
}

} // namespace devserver
