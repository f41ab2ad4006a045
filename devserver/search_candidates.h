#pragma once

#include "document_types.h"
#include "sqlite_db.h"

#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// The members a search can match, read through indexes instead of the whole collection: those
// whose exact "userId" and "templateId" the facet filters name as plain AND terms
// ("userId:<id>", not negated, not inside an OR), and, for each query word (lower case), those
// where the word occurs in "name", "email" or "phone" (ASCII case-insensitively), found in a
// table of each member's searched text in lower case. Without any of these, every member. The
// caller still matches each candidate in full.
//
// The table is kept by DocumentStore in the transaction of each write (add, remove), under the
// database's mutex.
class SearchCandidates {
public:
    // Creates the table and fills it once from the stored members.
    static void createSchema(Database &db);
    static void add(Database &db, const std::string &collectionPath, const std::string &path,
                    const Json &fields);
    static void remove(Database &db, const std::string &path);

    static std::vector<StoredDocument> members(DocumentStore &store, const Json &facetFilters,
                                               const std::vector<std::string> &words);
};

} // namespace devserver
