/*
 * Makes and checks secured search keys. issue builds a query string of restrictions, signs it with
 * HMAC-SHA256 under the parent key, and base64-encodes the hex signature followed by the query.
 * verify splits the decoded key, recomputes the signature over the tail and compares the two
 * before it parses any restriction. issueMissing reads `users` documents under the database mutex
 * and commits one write per account that still lacks a searchKey.
 */
#include "search_keys.h"

#include "crypto.h"
#include "document_store.h"
#include "http_router.h"
#include "resource_names.h"
#include "sqlite_db.h"
#include "value_codec.h"

#include <cctype>

namespace devserver {

namespace {

// Length of the hex signature that leads every decoded key: 32 HMAC-SHA256 bytes at two hex digits
// each.
constexpr std::size_t kHmacHexSize = 64;

// Keeps ASCII letters, digits and -_.~ and turns every other byte into uppercase %XX. For example,
// "userId:ab" becomes "userId%3Aab".
std::string formEncode(const std::string &text)
{
    static const char *const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace

SearchKeys::SearchKeys(std::string parentKey)
    : _parentKey(std::move(parentKey))
{}

std::string SearchKeys::sign(const std::string &queryString) const
{
    return Crypto::toHex(Crypto::hmacSha256(_parentKey, queryString));
}

std::string SearchKeys::issue(const std::string &accountId) const
{
    // Because the filter value is encoded, an account id that holds & or = cannot add or change a
    // parameter of the signed query.
    const std::string query =
        "filters=" + formEncode("userId:" + accountId) + "&restrictIndices=members";
    // The signature comes first and the query after it, because verify splits the two at
    // kHmacHexSize.
    return Crypto::base64Encode(sign(query) + query);
}

std::optional<SearchKeys::Restrictions> SearchKeys::verify(const std::string &key) const
{
    const std::optional<std::string> decoded = Crypto::base64Decode(key);
    // A key no longer than the signature carries no query, so it is refused before any HMAC is
    // computed.
    if (!decoded || decoded->size() <= kHmacHexSize)
        return std::nullopt;
    const std::string query = decoded->substr(kHmacHexSize);
    // The comparison runs in constant time, so its duration does not depend on how many leading
    // digits match.
    if (!Crypto::constantTimeEquals(decoded->substr(0, kHmacHexSize), sign(query)))
        return std::nullopt;
    Restrictions restrictions;
    // Unknown parameters are ignored. A repeated filters or validUntil keeps its last value, while
    // repeated restrictIndices values add up.
    for (const auto &[name, value] : HttpRouter::parseForm(query)) {
        if (name == "filters") {
            restrictions.filters = value;
        } else if (name == "validUntil") {
            // A validUntil that stoll rejects makes the whole key invalid, rather than leaving it
            // without an end.
            try {
                restrictions.validUntil = std::stoll(value);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        } else if (name == "restrictIndices") {
            // Splits on commas and drops empty names, so "a,,b," gives a and b. Running while
            // start <= size reads the last piece, and start ends at size + 1.
            for (std::size_t start = 0; start <= value.size();) {
                const std::size_t comma = value.find(',', start);
                const std::size_t end = comma == std::string::npos ? value.size() : comma;
                if (end > start)
                    restrictions.restrictIndices.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    return restrictions;
}

void SearchKeys::issueMissing(DocumentStore &store, const std::vector<std::string> &paths) const
{
    // The lock is held across the reads and the commit, so no document gains a searchKey between
    // the check and the write. WriterLock is recursive, so the same thread can lock it again
    // without blocking.
    std::lock_guard lock(store.database().mutex());
    std::vector<StoredDocument> accounts;
    if (paths.empty()) {
        accounts = store.listCollection("users");
    } else {
        for (const std::string &path : paths) {
            // Paths with no stored document are skipped.
            if (auto account = store.get(path))
                accounts.push_back(std::move(*account));
        }
    }
    std::vector<Write> writes;
    for (const StoredDocument &account : accounts) {
        // An existing key is never replaced, so repeated calls only fill the gaps.
        if (account.fields.contains("searchKey"))
            continue;
        Write write;
        write.path = account.path;
        write.fields = {
            {"searchKey", {{"stringValue", issue(ResourceNames::lastSegment(account.path))}}}};
        // The mask makes the write touch only searchKey and leave the document's other fields as
        // they are.
        write.mask = std::vector<FieldPath>{FieldPath({"searchKey"})};
        writes.push_back(std::move(write));
    }
    // Nothing is committed when every account already has a key.
    if (!writes.empty())
        store.commit(writes);
}

} // namespace devserver
