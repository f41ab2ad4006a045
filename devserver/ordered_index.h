#pragma once

#include "document_types.h"
#include "query.h"
#include "sqlite_db.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// One composite index: documents of a collection id by the values of one or more equality
// fields, in the order of an order field, then by path (as a query's completed order has it).
// Field names are canonical paths.
struct OrderedIndexDefinition
{
    int id;
    std::string collectionId;
    std::vector<std::string> equalityFields; // not empty
    std::string orderField;
    // Rows only for documents whose order value is a time (integer milliseconds or a
    // timestamp): an index the usage meters count from, never one a query is planned on.
    bool timesOnly = false;
};

// The store's ordered indexes, declared here as a deployment declares its composite indexes,
// one per list query of the application: a row (equality key, order key, path) per document
// that has all its fields. A query whose filters are equalities covering an index's equality
// fields, and ranges (<, <=, >, >=) on its order field only, ordered by the order field (and
// the name), reads that index's rows in order within the ranges and from the cursor on, and
// stops once it has its page: the top k, not a sort of the collection. Of several indexes the
// one with the most equality fields serves. A document whose order value has no order key (a
// reference, map, array or geo point) is listed apart, and while any such document exists for a
// key the index is not used for a query without a range (a range never matches such a value).
//
// Every method runs under the database's mutex or within a read scope, held by the caller
// (DocumentStore, QueryEngine, PaymentMeters).
class OrderedIndex
{
public:
    static const std::vector<OrderedIndexDefinition> &definitions();

    // Creates the tables and fills every index that was not filled before.
    static void createSchema(Database &db);
    // Adds the rows of one stored document (after its old rows were removed).
    static void add(Database &db, const std::string &collectionPath, const std::string &path,
                    const Json &fields);
    static void remove(Database &db, const std::string &path);

    // A limit on the order keys read, in key order whatever the query's direction.
    struct Bound
    {
        std::string key;
        bool inclusive = true;
    };
    struct Plan
    {
        const OrderedIndexDefinition *index = nullptr;
        std::string collectionPath;
        std::string equalityKey;
        bool descending = false;
        // From the ranges and the cursors: rows outside them are skipped in SQL. They may
        // admit more than the query does; the exact filter and cursor tests stay the caller's.
        std::optional<Bound> low;
        std::optional<Bound> high;
    };
    // The plan for `query`, or none when no index serves it.
    static std::optional<Plan> plan(Database &db, const Query &query);

    // Calls `visit` with each document of the plan's rows, in order, until it returns false.
    static void scan(Database &db, const Plan &plan,
                     const std::function<bool(StoredDocument &&)> &visit);

    // The index of a collection id by exactly these equality fields (canonical paths, in the
    // index's order) in the order of an order field, of times only or not, or null.
    static const OrderedIndexDefinition *find(const std::string &collectionId,
                                              const std::vector<std::string> &equalityFields,
                                              const std::string &orderField, bool timesOnly);
    // Calls `visit` with the order key of each row of `index` in `collectionPath` whose
    // equality fields hold `equalityValues` (one per field, in the index's order) and whose
    // order key lies from `low` to `high` (both included), in key order, from the index alone.
    // Documents whose order value has no order key are not among them. The key is valid for
    // the call only.
    static void scanKeys(Database &db, const OrderedIndexDefinition &index,
                         const std::string &collectionPath, const std::vector<Json> &equalityValues,
                         const std::string &low, const std::string &high,
                         const std::function<void(std::string_view orderKey)> &visit);

private:
    static void fill(Database &db, const OrderedIndexDefinition &index);
    // A document of a row (path, fields, create_time, update_time).
    static StoredDocument readRow(Statement &rows);
    static void addRows(Statement &keyed, Statement &unkeyed, const OrderedIndexDefinition &index,
                        const std::string &collectionPath, const std::string &path,
                        const Json &fields);
};

} // namespace devserver
