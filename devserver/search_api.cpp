/*
 * Serves the member search's query call. handle checks the path, the credential and the key's
 * restrictions, then reads the body's parameters into AND-of-OR facet groups, query words and an
 * account list. It then asks SearchCandidates for either one ranked page or every candidate, and
 * answers with the page's documents. The search's own groups and the key's groups are joined into
 * one list, and namedAccounts over that list decides which accounts are searched. The admitted
 * lambda re-checks ownership, facets and words on each document it reads. Every ApiError thrown on
 * the way becomes a JSON error reply with its HTTP code.
 */
#include "search_api.h"

#include "api_error.h"
#include "bounded_json.h"
#include "crypto.h"
#include "document_store.h"
#include "json_check.h"
#include "search_candidates.h"
#include "search_rows.h"
#include "value_codec.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>
#include <sstream>

namespace devserver {

namespace {

constexpr const char *kPrefix = "/1/indexes/";

// Maps the HTTP code to the status name the error carries: 403 and 404 have their own names, and
// every other code is reported as an invalid argument, which the handler's catch turns back into
// 400.
ApiError searchError(int code, const std::string &message)
{
    return ApiError(code == 403   ? "PERMISSION_DENIED"
                    : code == 404 ? "NOT_FOUND"
                                  : "INVALID_ARGUMENT",
                    message, code);
}

std::string lower(std::string text)
{
    return SearchRows::lowerAscii(std::move(text));
}

// Splits at the first colon, so the value may itself hold colons. A leading "-" negates the term,
// while "\-" stands for a literal dash: "color:-red" gives negated "red", and "color:\-red" gives
// "-red". Surrounding quotes are stripped afterwards. The attribute keeps its case; value is
// lowered for matching and given keeps the written case.
SearchApi::Facet parseFacet(const std::string &text)
{
    std::size_t colon = text.find(':');
    // A missing colon or an empty attribute is refused; an empty value is accepted.
    if (colon == std::string::npos || colon == 0)
        throw searchError(400, "Invalid facet filter \"" + text + "\": expected attribute:value");
    SearchApi::Facet facet;
    facet.attribute = text.substr(0, colon);
    std::string value = text.substr(colon + 1);
    if (value.rfind("\\-", 0) == 0) {
        value.erase(0, 1);
    } else if (!value.empty() && value[0] == '-') {
        facet.negated = true;
        value.erase(0, 1);
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    facet.given = value;
    facet.value = lower(value);
    return facet;
}

// The text forms an attribute's value can be matched by: a text, number or boolean, or each
// element of a list of them.
std::vector<std::string> facetValues(const Json &v)
{
    std::vector<std::string> out;
    if (v.is_array()) {
        for (const Json &e : v) {
            // Nested lists are flattened recursively, so every element at any depth can match.
            auto inner = facetValues(e);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    } else if (v.is_string()) {
        out.push_back(lower(v.get<std::string>()));
    } else if (v.is_number() || v.is_boolean()) {
        // Numbers and booleans match by their JSON text, so a facet value "true" or "3" finds
        // them; objects and nulls yield nothing and never match.
        out.push_back(lower(v.dump()));
    }
    return out;
}

} // namespace

SearchApi::SearchApi(DocumentStore &store, const SearchKeys &keys, std::string openKey)
    : _store(store)
    , _keys(keys)
    , _openKey(std::move(openKey))
{}

// Claims every path under "/1/"; handle itself answers 404 for anything that is not a POST to an
// index's query path.
bool SearchApi::handles(const std::string &path) const
{
    return path.rfind("/1/", 0) == 0;
}

// Null gives no groups and a single string gives one group of one term. A list gives one AND group
// per entry: a string entry is a single term, and a list entry is an OR of its strings. For
// example, ["userId:a", ["color:red", "color:blue"]] gives two groups. Deeper nesting and other
// types are refused.
SearchApi::FacetGroups SearchApi::parseFacetFilters(const Json &filters)
{
    FacetGroups groups;
    if (filters.is_null())
        return groups;
    if (filters.is_string()) {
        groups.push_back({parseFacet(filters.get<std::string>())});
        return groups;
    }
    if (!filters.is_array())
        throw searchError(400, "facetFilters must be a string or a list");
    for (const Json &entry : filters) {
        std::vector<Facet> group;
        if (entry.is_string()) {
            group.push_back(parseFacet(entry.get<std::string>()));
        } else if (entry.is_array()) {
            for (const Json &inner : entry) {
                if (!inner.is_string())
                    throw searchError(400, "facetFilters nest one level only");
                group.push_back(parseFacet(inner.get<std::string>()));
            }
        } else {
            throw searchError(400, "facetFilters entries must be strings or lists");
        }
        // An empty inner list adds no group, so it does not make the whole search match nothing.
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

// Reads whitespace-separated tokens that alternate between a term and the word AND; each term
// becomes its own one-facet group, so all terms must hold. An empty text gives no groups. A
// leading or doubled AND is parsed as a term and fails for lack of a colon.
SearchApi::FacetGroups SearchApi::parseFilters(const std::string &filters)
{
    FacetGroups groups;
    std::istringstream in(filters);
    std::string token;
    bool expectTerm = true;
    std::string pending;
    while (in >> token) {
        if (!expectTerm) {
            if (token != "AND")
                throw searchError(400, "filters: only attribute:value terms joined by AND are "
                                       "supported here");
            expectTerm = true;
            continue;
        }
        // Tokens are rejoined with one space while the term holds an odd number of quotes:
        // name:"Ann Lee" AND userId:u1 gives the term name:"Ann Lee". An unclosed quote takes the
        // rest of the text.
        pending = token;
        // A quoted value may hold spaces.
        while (std::count(pending.begin(), pending.end(), '"') % 2 == 1 && in >> token)
            pending += " " + token;
        Facet facet = parseFacet(pending);
        if (facet.negated)
            throw searchError(400, "filters: use NOT is not supported here");
        groups.push_back({facet});
        expectTerm = false;
    }
    // The text may not end right after AND; expectTerm with no groups only means the text was
    // empty.
    if (expectTerm && !groups.empty())
        throw searchError(400, "filters: a term must follow AND");
    return groups;
}

// Only groups made entirely of non-negated userId terms with a non-empty written value count;
// other groups are ignored. Ids are compared as written, case-sensitively. Key group [userId:a]
// and search group [userId:a, userId:b] give [a]; a search naming only c gives nothing.
std::vector<std::string> SearchApi::namedAccounts(const FacetGroups &groups)
{
    std::optional<std::vector<std::string>> named;
    for (const auto &group : groups) {
        const bool accountsOnly = std::all_of(group.begin(), group.end(), [](const Facet &f) {
            return f.attribute == "userId" && !f.negated && !f.given.empty();
        });
        if (!accountsOnly)
            continue;
        std::vector<std::string> ids;
        for (const Facet &facet : group)
            ids.push_back(facet.given);
        // Each later naming group narrows the list kept so far to the ids it also names, keeping
        // the first group's order.
        if (named)
            std::erase_if(*named, [&](const std::string &id) {
                return std::find(ids.begin(), ids.end(), id) == ids.end();
            });
        else
            named = std::move(ids);
    }
    // Having no naming group at all also gives an empty list; callers treat both cases as naming
    // no account.
    return named.value_or(std::vector<std::string>());
}

// Every group needs at least one satisfied facet. A negated facet is satisfied when its value is
// absent, including when the attribute is missing, so a group of only negated facets passes
// records without that attribute.
bool SearchApi::matchesFacets(const Json &record, const FacetGroups &groups)
{
    for (const auto &group : groups) {
        bool any = false;
        for (const Facet &facet : group) {
            auto it = record.find(facet.attribute);
            std::vector<std::string> values =
                it == record.end() ? std::vector<std::string>() : facetValues(*it);
            bool has = std::find(values.begin(), values.end(), facet.value) != values.end();
            any = any || (facet.negated ? !has : has);
        }
        if (!any)
            return false;
    }
    return true;
}

// Joins the lower-cased name, email and phone texts, each ended by a newline so a word cannot
// match across two fields, and requires each word as a substring. No words means every record
// matches.
bool SearchApi::matchesQuery(const Json &record, const std::vector<std::string> &words)
{
    std::string haystack;
    for (const char *key : {"name", "email", "phone"}) {
        auto it = record.find(key);
        if (it != record.end() && it->is_string())
            haystack += lower(it->get<std::string>()) + "\n";
    }
    return std::all_of(words.begin(), words.end(), [&](const std::string &word) {
        return haystack.find(word) != std::string::npos;
    });
}

void SearchApi::handle(const httplib::Request &request, httplib::Response &response)
{
    const auto started = std::chrono::steady_clock::now();
    const std::string path = HttpRouter::rawPath(request);
    try {
        const std::string suffix = "/query";
        // The path must be the prefix, a non-empty index segment and "/query"; the strict size
        // check rules out "/1/indexes//query".
        if (request.method != "POST" || path.rfind(kPrefix, 0) != 0 ||
            path.size() <= std::string(kPrefix).size() + suffix.size() ||
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
            throw searchError(404, "Not found");
        // Each credential comes from its header, or from the same-named lower-case query parameter
        // when the header is empty or absent.
        auto credential = [&](const char *header, const char *param) {
            std::string v = request.get_header_value(header);
            return v.empty() && request.has_param(param) ? request.get_param_value(param) : v;
        };
        const std::string given = credential("X-Algolia-API-Key", "x-algolia-api-key");
        // The open key is compared in constant time and only when one is configured, so an empty
        // configured key never matches an empty credential. It gets empty restrictions: no
        // filters, indices or expiry.
        const bool open = !_openKey.empty() && Crypto::constantTimeEquals(given, _openKey);
        const std::optional<SearchKeys::Restrictions> key =
            open ? std::optional(SearchKeys::Restrictions{}) : _keys.verify(given);
        // A missing application id and a key that fails verification get the same reply.
        if (credential("X-Algolia-Application-Id", "x-algolia-application-id").empty() || !key)
            throw searchError(403, "Invalid Application-ID or API key");
        // validUntil is in seconds and is compared in milliseconds against the wall clock; the key
        // counts as expired from that second on.
        if (key->validUntil &&
            *key->validUntil * 1000 <= std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count())
            throw searchError(403, "The API key has expired");
        // The key's own filters bind every search to its account.
        const FacetGroups keyGroups = parseFilters(key->filters);
        // A verified key's own filters must name at least one account. The open key carries none
        // and must name its accounts in the query instead.
        if (!open && namedAccounts(keyGroups).empty())
            throw searchError(403, "The API key is not bound to an account");
        // The index segment between the prefix and "/query" is percent-decoded before it is
        // compared.
        std::string index = HttpRouter::percentDecode(
            path.substr(std::string(kPrefix).size(),
                        path.size() - std::string(kPrefix).size() - suffix.size()),
            false);
        // The key's index restriction is checked before the index's existence, so a restricted key
        // gets 403 even for an index that does not exist.
        if (!key->restrictIndices.empty() &&
            std::find(key->restrictIndices.begin(), key->restrictIndices.end(), index) ==
                key->restrictIndices.end())
            throw searchError(403, "Index not allowed with this API key");
        if (index != "members")
            throw searchError(404, "Index does not exist");

        Json body = JsonCheck::parseBody(request.body);
        if (!body.is_object())
            throw searchError(400, "The body must be a JSON object");
        // params starts as the whole body, so the object form's fields are read directly; fields
        // of the params text replace same-named body fields.
        Json params = body;
        if (body.contains("params")) {
            if (!body["params"].is_string())
                throw searchError(400, "params must be a string");
            for (const auto &[key, value] :
                 HttpRouter::parseForm(body["params"].get<std::string>())) {
                // These three are decoded as JSON so that lists and numbers keep their types. Text
                // that is not JSON, such as a bare facet term, stays a string; only too much depth
                // or size is an error. Every other key, query and filters included, stays text.
                if (key == "facetFilters" || key == "hitsPerPage" || key == "page") {
                    BoundedJson::Failure failure = BoundedJson::Failure::None;
                    std::optional<Json> parsed = BoundedJson::parse(value, failure);
                    if (failure == BoundedJson::Failure::TooDeep ||
                        failure == BoundedJson::Failure::TooLarge)
                        throw searchError(400, key + " nests too deeply or is too large");
                    params[key] = parsed ? std::move(*parsed) : Json(value);
                } else {
                    params[key] = value;
                }
            }
        }
        // A query that is not a string is treated as empty, which matches everything in scope.
        std::string query = params.contains("query") && params["query"].is_string()
                                ? params["query"].get<std::string>()
                                : "";
        std::int64_t hitsPerPage = params.contains("hitsPerPage")
                                       ? JsonCheck::integer(params["hitsPerPage"], "hitsPerPage")
                                       : 20;
        std::int64_t page =
            params.contains("page") ? JsonCheck::integer(params["page"], "page") : 0;
        // hitsPerPage defaults to 20 and page to 0; capping hitsPerPage at 1000 keeps the
        // first-hit product below within range.
        if (hitsPerPage < 1 || hitsPerPage > 1000 || page < 0)
            throw searchError(400, "hitsPerPage must be 1 to 1000 and page at least 0");
        FacetGroups groups = parseFacetFilters(params.value("facetFilters", Json()));
        if (params.contains("filters") && params["filters"].is_string()) {
            FacetGroups more = parseFilters(params["filters"].get<std::string>());
            groups.insert(groups.end(), more.begin(), more.end());
        }
        // Filters on facets the candidate rows do not apply are matched on each document.
        const std::size_t ownGroups = groups.size();
        // Appending the key's groups makes matchesFacets and namedAccounts apply them together
        // with the search's own.
        groups.insert(groups.end(), keyGroups.begin(), keyGroups.end());
        // Empty when the search names other accounts than the key's: nothing can match.
        const std::vector<std::string> accounts = namedAccounts(groups);
        // The open key has no groups, so its search must name accounts itself; for a bound key an
        // empty list instead yields an empty page.
        if (open && accounts.empty())
            throw searchError(403, "The query must name its account with a userId facet filter");
        // Words are split on whitespace from the lower-cased query: "Ann  LEE" gives ann and lee.
        std::vector<std::string> words;
        std::istringstream split(lower(query));
        for (std::string w; split >> w;)
            words.push_back(w);

        // Counted and ranked from the search's rows; only the page's documents are read,
        // unless a facet term is not one the rows apply: then each candidate is read and
        // matched in full first. Under the database's mutex, so that the count and the page
        // are of one state.
        std::lock_guard lock(_store.database().mutex());
        // SearchCandidates reads the raw facetFilters, not the parsed groups, for its userId and
        // templateId terms; a missing field gives null.
        const Json &facetFilters = params.value("facetFilters", Json());
        // The owner check keeps the refusal of other accounts' members independent of how
        // candidates are found (they come only from the named accounts).
        auto admitted = [&](const StoredDocument &doc, Json &record) {
            // The owner field must be stored as a text value whose id is one of the named
            // accounts, compared exactly; record is filled only after this passes.
            auto owner = doc.fields.find("userId");
            if (owner == doc.fields.end() ||
                ValueCodec::kindOf(*owner) != ValueCodec::Kind::String ||
                std::find(accounts.begin(), accounts.end(),
                          owner->begin().value().get_ref<const std::string &>()) == accounts.end())
                return false;
            record = ValueCodec::plainFields(doc.fields);
            return matchesFacets(record, groups) && matchesQuery(record, words);
        };
        SearchCandidates::Page found;
        // With no account named, or with groups naming disjoint accounts, found keeps total 0 and
        // no hits.
        if (accounts.empty()) {
            // Nothing to find: the answer is an empty page.
        } else if (SearchCandidates::keyTerms(facetFilters) == ownGroups) {
            // page may be any 64-bit count: the first hit's index is computed only when it is
            // in range, so that no product overflows.
            const std::int64_t first = page < std::numeric_limits<std::int64_t>::max() / 1000
                                           ? page * hitsPerPage
                                           : std::numeric_limits<std::int64_t>::max();
            // Taken when each of the search's own groups is a plain userId or templateId term, so
            // the rows alone decide which members those terms admit; the index gives the total and
            // only the page is ranked.
            found = SearchCandidates::page(_store, facetFilters, words, accounts, first,
                                           hitsPerPage);
        } else {
            // Otherwise every candidate of the named accounts is read and checked in full before
            // counting, so total counts only admitted members.
            std::vector<SearchCandidates::Candidate> ranked =
                SearchCandidates::members(_store, facetFilters, words, accounts);
            std::erase_if(ranked, [&](const SearchCandidates::Candidate &candidate) {
                std::optional<StoredDocument> doc = SearchCandidates::document(_store, candidate.row);
                Json record;
                return !doc || !admitted(*doc, record);
            });
            found.total = static_cast<std::int64_t>(ranked.size());
            // The page count rounds up: total 45 with 20 per page gives 3 pages. A page at or past
            // that count leaves hits empty while total is still reported.
            const std::int64_t pages = (found.total + hitsPerPage - 1) / hitsPerPage;
            if (page < pages) {
                const std::int64_t first = page * hitsPerPage;
                const std::int64_t end = std::min(found.total, first + hitsPerPage);
                // Only the first end candidates are put in order, which is enough to cut out the
                // requested page.
                std::partial_sort(ranked.begin(), ranked.begin() + end, ranked.end(),
                                  SearchCandidates::before);
                found.hits.assign(ranked.begin() + first, ranked.begin() + end);
            }
        }
        const std::int64_t total = found.total;
        const std::int64_t pages = (total + hitsPerPage - 1) / hitsPerPage;
        Json pageHits = Json::array();
        // Each page hit's document is read and admitted again; one that is gone or fails
        // ownership, facets or words is left out, and objectID is set from the candidate's id.
        for (const SearchCandidates::Candidate &hit : found.hits) {
            std::optional<StoredDocument> doc = SearchCandidates::document(_store, hit.row);
            Json record;
            if (!doc || !admitted(*doc, record))
                continue;
            record["objectID"] = hit.id;
            pageHits.push_back(std::move(record));
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        // Both exhaustive flags are true because the count is taken over every candidate, not
        // estimated.
        HttpRouter::sendJson(
            response, 200,
            Json{{"hits", pageHits},
                 {"nbHits", total},
                 {"page", page},
                 {"nbPages", pages},
                 {"hitsPerPage", hitsPerPage},
                 {"exhaustiveNbHits", true},
                 {"exhaustive", {{"nbHits", true}}},
                 {"query", query},
                 {"params", "query=" + query + "&hitsPerPage=" + std::to_string(hitsPerPage) +
                                "&page=" + std::to_string(page)},
                 {"processingTimeMS", elapsed.count()}});
    } catch (const ApiError &error) {
        // An error whose status is INVALID_ARGUMENT is sent as 400 whatever code it was built
        // with; the body repeats the sent code as status.
        int code = error.status() == "INVALID_ARGUMENT" ? 400 : error.httpCode();
        HttpRouter::sendJson(response, code, Json{{"message", error.what()}, {"status", code}});
    }
}

} // namespace devserver
