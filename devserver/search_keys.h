#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// Secured search keys, in the hosted search service's own form: the base64 of the lowercase hex
// HMAC-SHA256 of a query string under the parent key, followed by that query string. The query
// string carries the restrictions every search made with the key obeys, whatever it asks:
// "filters" (ANDed with the search's own), "validUntil" (seconds since the epoch) and
// "restrictIndices" (comma-separated index names). The parent key is this server's secret and
// never leaves it, so only the server makes keys. Each account's key is kept in its `users`
// document as "searchKey" (a field only the server writes), where the account's logins, its
// employees' included, read it.
class SearchKeys
{
public:
    explicit SearchKeys(std::string parentKey);

    struct Restrictions
    {
        std::string filters;
        std::optional<std::int64_t> validUntil;
        std::vector<std::string> restrictIndices; // empty: every index
    };

    // A key that searches only the members of `accountId` ("filters=userId:<id>", index
    // "members"), without an end.
    std::string issue(const std::string &accountId) const;
    // The restrictions of a key this server made; none for anything else (the parent key
    // itself included, which is no search key).
    std::optional<Restrictions> verify(const std::string &key) const;
    // Gives each `users` document at `paths` (all of them when none is given) that lacks a
    // "searchKey" its account's key: for data folders from before keys were issued, and for
    // account documents written since. Takes the database mutex.
    void issueMissing(DocumentStore &store, const std::vector<std::string> &paths = {}) const;

private:
    std::string sign(const std::string &queryString) const;

    std::string _parentKey;
};

} // namespace devserver
