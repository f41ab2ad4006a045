#pragma once

#include "http_router.h"
#include "search_keys.h"

#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// The search service's query call, POST /1/indexes/{index}/query, over the live `members`
// collection (the one index, "members"). Credentials: X-Algolia-Application-Id (any non-empty
// id) and X-Algolia-API-Key, which must be a secured key this server issued (SearchKeys), whose
// filters bind the search to one account; both may also come as query parameters. The body is
// the object form or the {"params": "..."} form. Supported: "query" (every word found,
// case-insensitively, in "name", "email" or "phone"), "facetFilters" (outer AND, inner OR, "-"
// negates, values case-insensitive), "filters" (terms attr:value joined by AND), "hitsPerPage",
// "page". Hits are newest "created" first. A search sees only the members of the key's
// account: its filters are ANDed with the search's own.
class SearchApi : public HttpService {
public:
    // `keys` outlives the service. With `openKey` (the store's open rules, for tests only), the
    // project's web API key is taken too, unbound: its searches need only name their accounts.
    SearchApi(DocumentStore &store, const SearchKeys &keys, std::string openKey = {});

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

    struct Facet {
        std::string attribute;
        std::string value; // lower case
        std::string given; // as written, for account ids (which are case-sensitive)
        bool negated = false;
    };
    using FacetGroups = std::vector<std::vector<Facet>>; // AND of ORs

    static FacetGroups parseFacetFilters(const Json &filters);
    static FacetGroups parseFilters(const std::string &filters);
    // The account ids ("userId" values) every hit must have: those of the AND group that holds
    // only plain userId facets (intersected when several do); empty when no group names one.
    static std::vector<std::string> namedAccounts(const FacetGroups &groups);

private:
    static bool matchesFacets(const Json &record, const FacetGroups &groups);
    static bool matchesQuery(const Json &record, const std::vector<std::string> &words);

    DocumentStore &_store;
    const SearchKeys &_keys;
    std::string _openKey;
};

} // namespace devserver
