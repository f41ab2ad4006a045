#pragma once

#include "document_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// The members a search can match, read through the search's rows (SearchRows) instead of the
// documents: those of the named accounts (exact "userId" texts) whose "templateId" the facet
// filters name as a plain AND term ("templateId:<id>", not negated, not inside an OR; compared
// in ASCII lower case, as facet values are), and in whose searched text every query word (lower
// case) occurs. A word of three characters or more in valid UTF-8 is found by the trigram index
// alone; a shorter one is looked for in each text of the range.
//
// Every call runs under the database's mutex held by the caller.
class SearchCandidates
{
public:
    struct Candidate
    {
        std::int64_t created = 0; // "created" in milliseconds, or 0
        std::string id;           // the document id, the search's objectID
        std::int64_t row = 0;     // the document's row, for document()
    };

    // The facet terms the rows apply in full: plain "userId:" and "templateId:" terms. When a
    // query has other facets, each candidate must be read and matched in full.
    static std::size_t keyTerms(const Json &facetFilters);

    struct Page
    {
        std::int64_t total = 0;      // every hit, counted in the index
        std::vector<Candidate> hits; // hits [first, first + size) in the search's order
    };
    // Counts the hits from the index and ranks only as many as the page needs: the account's
    // (and template's) rows are read in the search's order until the page is full, or, when
    // there are few hits, the hits' own rows are read and sorted.
    static Page page(DocumentStore &store, const Json &facetFilters,
                     const std::vector<std::string> &words,
                     const std::vector<std::string> &accounts, std::int64_t first,
                     std::int64_t size);
    // Every candidate, in no order.
    static std::vector<Candidate> members(DocumentStore &store, const Json &facetFilters,
                                          const std::vector<std::string> &words,
                                          const std::vector<std::string> &accounts);
    // The stored member of a candidate's row, or none when it is gone.
    static std::optional<StoredDocument> document(DocumentStore &store, std::int64_t row);
    // The search's order: newest "created" first, then by id.
    static bool before(const Candidate &a, const Candidate &b);
};

} // namespace devserver
