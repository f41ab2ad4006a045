#pragma once

#include "document_types.h"
#include "sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// The members a search can match, read through indexes instead of the whole collection: those
// owned by one of the named accounts (a "userId" text among them, checked in SQL for every
// candidate), whose exact "userId" and "templateId" the facet filters name as plain AND terms
// ("userId:<id>", not negated, not inside an OR), and, for each query word (lower case), where
// the word occurs in "name", "email" or "phone" (ASCII case-insensitively), found in a table of
// each member's searched text in lower case. Each comes with its order keys only, so that the
// caller ranks and counts them without reading their documents.
//
// The tables are kept by DocumentStore in the transaction of each write (add, remove), under
// the database's mutex.
class SearchCandidates {
public:
    // Creates the tables and fills them once from the stored members.
    static void createSchema(Database &db);
    static void add(Database &db, const std::string &collectionPath, const std::string &path,
                    const Json &fields);
    static void remove(Database &db, const std::string &path);

    struct Candidate
    {
        std::int64_t created = 0; // "created" in milliseconds (an integer or a timestamp), or 0
        std::string id;           // the document id, the search's objectID
        std::int64_t row = 0;     // the document's row, for document()
    };
    struct Found
    {
        std::vector<Candidate> candidates;
        // The facet terms that were looked up by the index; every word is always matched.
        std::size_t keyTerms = 0;
    };
    static Found members(DocumentStore &store, const Json &facetFilters,
                         const std::vector<std::string> &words,
                         const std::vector<std::string> &accounts);
    // The stored member of a candidate's row, or none when it is gone.
    static std::optional<StoredDocument> document(DocumentStore &store, std::int64_t row);
    // The search's order: newest "created" first, then by id.
    static bool before(const Candidate &a, const Candidate &b);
    static std::int64_t createdMillis(const Json &fields);
};

} // namespace devserver
