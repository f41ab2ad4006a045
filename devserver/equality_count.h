#pragma once

#include "sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

// How many documents of a collection have each value of an ordered index's equality field
// ("userId" of members, "memberId" of passes, ...), kept as one number per value, so that the
// count of such an equality is read in one lookup instead of counting its index rows. The
// numbers follow the equality index (field_index): call removePath() before a document's
// index rows go and addPath() after its new rows are written, in the same transaction.
//
// Every method runs under the database's mutex held by the caller (DocumentStore).
class EqualityCount {
public:
    // Creates the table and fills it once from the equality index.
    static void createSchema(Database &db);
    static void addPath(Database &db, const std::string &collectionPath, const std::string &path);
    static void removePath(Database &db, const std::string &collectionPath,
                           const std::string &path);
    // The count of `collectionPath`'s documents whose `field` (canonical path) has the
    // equality key, or none when that field is not counted.
    static std::optional<std::int64_t> count(Database &db, const std::string &collectionPath,
                                             const std::string &field,
                                             const std::string &valueKey);

private:
    static void change(Database &db, const std::string &collectionPath, const std::string &path,
                       int delta);
};

} // namespace devserver
