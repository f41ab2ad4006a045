#pragma once

#include "document_types.h"

#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// The members a search can match, read through the store's equality index instead of the whole
// collection: those whose exact "userId" and "templateId" the facet filters name as plain AND
// terms ("userId:<id>", not negated, not inside an OR), and, for each query word (lower case),
// those where the word occurs in "name", "email" or "phone" (ASCII case-insensitively). Without
// any of these, every member. The caller still matches each candidate in full.
class SearchCandidates {
public:
    static std::vector<StoredDocument> members(DocumentStore &store, const Json &facetFilters,
                                               const std::vector<std::string> &words);
};

} // namespace devserver
