#pragma once

#include "document_types.h"
#include "sqlite_db.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

class ResourceNames;

// The documents in SQLite, with an equality index over every scalar leaf field (through nested
// maps), so that lookups by equal values do not scan a collection, and the ordered indexes of
// OrderedIndex, kept in the same transaction as the documents. Reads run in a read scope of the
// database (from one snapshot, in parallel with other reads and with the writer) unless the
// caller holds the database mutex; commit() holds the mutex for its whole run. A caller may hold
// the mutex across several calls (it is recursive) to read and write as one step, or a
// Database::ReadScope to read several from one snapshot.
class DocumentStore
{
public:
    DocumentStore(Database &db, const ResourceNames &names);

    std::optional<StoredDocument> get(const std::string &path);
    // Sees each write's document before and after it (null where there is none), after its
    // precondition held and before it is stored; throws to refuse the whole commit.
    using WriteGuard =
        std::function<void(const std::string &path, const Json *before, const Json *after)>;

    // Applies every write in order, or none: a failed precondition throws (NOT_FOUND,
    // ALREADY_EXISTS, FAILED_PRECONDITION) and nothing is stored, as does a refusing `guard`.
    CommitResult commit(const std::vector<Write> &writes, const WriteGuard &guard = {});

    std::vector<StoredDocument> listCollection(const std::string &collectionPath);
    // At most `limit` documents of the collection in name order (ResourceNames::comparePaths)
    // after the path `after` ("" = from the first), read through the index by collection and
    // path: a page costs its own documents, not the collection's.
    std::vector<StoredDocument> listPage(const std::string &collectionPath,
                                         const std::string &after, std::int64_t limit);
    // Every collection named `collectionId` at or below the document `parentPath` ("" = root).
    std::vector<StoredDocument> listCollectionGroup(const std::string &parentPath,
                                                    const std::string &collectionId);
    // Documents of the collection whose field (canonical path) has the equality key, for every
    // pair given.
    std::vector<StoredDocument>
    findEqual(const std::string &collectionPath,
              const std::vector<std::pair<std::string, std::string>> &fieldKeys);

    // How many documents findEqual() would give, read from the index alone.
    std::int64_t countEqual(const std::string &collectionPath,
                            const std::vector<std::pair<std::string, std::string>> &fieldKeys);

    Database &database() { return _db; }
    // The documents of a statement that selects path, fields, create_time, update_time.
    static std::vector<StoredDocument> readRows(Statement &statement);

private:
    void createSchema();
    void store(const StoredDocument &document, bool existed);
    void remove(const std::string &path);
    void indexLeaves(Statement &insert, const std::string &collectionPath, const std::string &path,
                     const Json &fields, const std::string &prefix);
    std::int64_t nextCommitMicros();

    Database &_db;
    const ResourceNames &_names;
    std::int64_t _lastCommitMicros = 0;
};

} // namespace devserver
