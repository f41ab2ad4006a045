/*
 * Finds a search's candidate members from the search tables instead of the documents. scopesOf
 * turns the named accounts, and any templateId term, into rowid ranges. wordsOf splits the query
 * words into a full-text expression and substring checks, and hitRows or a plain count then gives
 * each scope's hits. page sums the counts and ranks only as many rows per scope as the page's end
 * needs, merging scopes by before; members returns every candidate unranked, and document reads a
 * candidate's stored member. page, members and document each lock the database mutex while they
 * read.
 */
#include "search_candidates.h"

#include "document_store.h"
#include "search_rows.h"

#include <algorithm>
#include <set>

namespace devserver {

namespace {

// Up to this many hits, the hits' own rows are read and sorted; beyond it the ordered rows are
// read until the page is full (about page end × rows / hits of them).
constexpr std::size_t kSortAtMost = 4096;

// The exact value of a plain "attribute:value" term, or "" when the term is another one.
std::string plainValue(const std::string &term, const std::string &attribute)
{
    // The term must start with the attribute and a colon, case-sensitively; a negated or empty
    // value counts as another term. "\-" and surrounding quotes are undone as parseFacet does, so
    // templateId:"T1" gives T1.
    const std::string prefix = attribute + ":";
    if (term.rfind(prefix, 0) != 0)
        return {};
    std::string value = term.substr(prefix.size());
    if (value.empty() || value[0] == '-')
        return {};
    if (value.rfind("\\-", 0) == 0)
        value.erase(0, 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Only top-level string entries are taken, since terms inside an OR list are never plain AND
// terms.
std::vector<std::string> plainTerms(const Json &facetFilters)
{
    std::vector<std::string> terms;
    if (facetFilters.is_string())
        terms.push_back(facetFilters.get<std::string>());
    else if (facetFilters.is_array())
        for (const Json &entry : facetFilters)
            if (entry.is_string())
                terms.push_back(entry.get<std::string>());
    return terms;
}

// The number of characters of valid UTF-8 text, or none.
std::optional<std::size_t> characters(const std::string &text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: below 0x80 one byte, 110xxxxx two,
        // 1110xxxx three, 11110xxx four. Any other lead gives 0 and the text counts as invalid.
        // For example, "añb" is four bytes and three characters.
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        // A sequence cut off at the end, or a following byte that is not 10xxxxxx, also makes the
        // text invalid.
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        i += length;
    }
    return count;
}

// The rows of one account, or of one account's template.
struct Scope
{
    std::int64_t account = 0;
    // Set only when a templateId term narrows the scope; range is then the slot's range instead of
    // the account's.
    std::optional<std::int64_t> slot;
    SearchRows::Range range;
};

std::vector<Scope> scopesOf(Database &db, const Json &facetFilters,
                            const std::vector<std::string> &accounts)
{
    // Values are lower-cased, so differently cased terms for one template count once.
    std::set<std::string> templates;
    for (const std::string &term : plainTerms(facetFilters)) {
        const std::string value = plainValue(term, "templateId");
        if (!value.empty())
            templates.insert(SearchRows::lowerAscii(value));
    }
    std::vector<Scope> scopes;
    if (templates.size() > 1) // two templates at once: no member has both
        return scopes;
    // Accounts are deduplicated and walked in sorted order, so an account named twice is not
    // counted twice. An unknown account, or one without the named template, adds no scope.
    for (const std::string &userId : std::set<std::string>(accounts.begin(), accounts.end())) {
        std::optional<std::int64_t> account = SearchRows::account(db, userId);
        if (!account)
            continue;
        Scope scope{*account, std::nullopt, SearchRows::accountRange(*account)};
        if (!templates.empty()) {
            scope.slot = SearchRows::slot(db, *account, *templates.begin());
            if (!scope.slot)
                continue;
            scope.range = SearchRows::slotRange(*account, *scope.slot);
        }
        scopes.push_back(scope);
    }
    return scopes;
}

// The query words as the trigram index's expression (each word a quoted phrase, all of them
// required) and those it cannot find, looked for in the texts instead.
struct Words
{
    std::string match;
    std::vector<std::string> scanned;
    bool any() const { return !match.empty() || !scanned.empty(); }
};

// A word of at least three valid UTF-8 characters becomes a quoted phrase in the MATCH expression,
// with inner quotes doubled; shorter or invalid words go to the substring checks. Words "al" and
// "alice" give match "alice" (quoted) and scanned [al]; "ann" and "lee" give two quoted phrases
// joined by AND.
Words wordsOf(const std::vector<std::string> &words)
{
    Words out;
    for (const std::string &word : words) {
        std::optional<std::size_t> length = characters(word);
        if (!length || *length < 3) {
            out.scanned.push_back(word);
            continue;
        }
        std::string quoted = "\"";
        for (char c : word)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        out.match += (out.match.empty() ? "" : " AND ") + quoted + "\"";
    }
    return out;
}

// The row ids of the scope's hits, ascending.
std::vector<std::int64_t> hitRows(Database &db, const Scope &scope, const Words &words)
{
    // Parameters are numbered from 3 in the same order they are bound below: MATCH first, then one
    // instr per scanned word. Rows come back ascending, which the binary search in top relies on.
    std::string sql = "SELECT rowid FROM search_words WHERE rowid BETWEEN ?1 AND ?2";
    int parameter = 3;
    if (!words.match.empty())
        sql += " AND search_words MATCH ?" + std::to_string(parameter++);
    for (std::size_t i = 0; i < words.scanned.size(); ++i)
        sql += " AND instr(text, ?" + std::to_string(parameter++) + ") > 0";
    Statement select = db.prepare(sql + " ORDER BY rowid");
    select.bind(1, scope.range.first).bind(2, scope.range.last);
    parameter = 3;
    if (!words.match.empty())
        select.bind(parameter++, words.match);
    for (const std::string &word : words.scanned)
        select.bind(parameter++, word);
    std::vector<std::int64_t> rows;
    while (select.step())
        rows.push_back(select.columnInt(0));
    return rows;
}

// column is where created sits: 0 for the three-column selects, 1 after a leading rowid.
SearchCandidates::Candidate candidateAt(const Statement &select, int column)
{
    return {select.columnInt(column), select.columnText(column + 1), select.columnInt(column + 2)};
}

// The candidates of the given row ids (any order).
std::vector<SearchCandidates::Candidate> candidatesOf(Database &db,
                                                      const std::vector<std::int64_t> &rows)
{
    std::vector<SearchCandidates::Candidate> out;
    out.reserve(rows.size());
    Statement select =
        db.prepare("SELECT created, object_id, document_row FROM search_members WHERE rowid = ?1");
    for (std::int64_t row : rows) {
        // The one prepared statement is reset and rebound for each row; a row with no
        // search_members entry gives no candidate.
        select.reset();
        select.bind(1, row);
        if (select.step())
            out.push_back(candidateAt(select, 0));
    }
    return out;
}

// The scope's rows in the search's order, from the account's or the template's index.
Statement ordered(Database &db, const Scope &scope)
{
    // Rows come newest created first, then by object_id, as before orders candidates, so the first
    // rows read are the first hits.
    Statement select = db.prepare(
        std::string("SELECT rowid, created, object_id, document_row FROM search_members WHERE"
                    " account = ?1") +
        (scope.slot ? " AND slot = ?2" : "") + " ORDER BY created DESC, object_id");
    select.bind(1, scope.account);
    if (scope.slot)
        select.bind(2, *scope.slot);
    return select;
}

// The scope's first `limit` hits in order; `rows` are its hit rows, or none for every row.
std::vector<SearchCandidates::Candidate> top(Database &db, const Scope &scope,
                                             const std::optional<std::vector<std::int64_t>> &rows,
                                             std::int64_t limit)
{
    // With at most kSortAtMost hit rows, exactly those are read and partially sorted. Otherwise
    // the scope is walked in order, keeping each row found in the sorted hit list (or every row
    // when there is no list) until limit is reached.
    const auto wanted = static_cast<std::size_t>(limit);
    std::vector<SearchCandidates::Candidate> out;
    if (rows && rows->size() <= kSortAtMost) {
        out = candidatesOf(db, *rows);
        const std::size_t end = std::min(wanted, out.size());
        std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(end), out.end(),
                          SearchCandidates::before);
        out.resize(end);
        return out;
    }
    Statement select = ordered(db, scope);
    while (out.size() < wanted && select.step()) {
        if (!rows || std::binary_search(rows->begin(), rows->end(), select.columnInt(0)))
            out.push_back(candidateAt(select, 1));
    }
    return out;
}

// Used when there are no words: every row in the scope's range is a hit.
std::int64_t rowsIn(Database &db, const SearchRows::Range &range)
{
    Statement count =
        db.prepare("SELECT count(*) FROM search_members WHERE rowid BETWEEN ?1 AND ?2");
    count.bind(1, range.first).bind(2, range.last);
    return count.step() ? count.columnInt(0) : 0;
}

} // namespace

bool SearchCandidates::before(const Candidate &a, const Candidate &b)
{
    // A candidate created at 5 comes before one created at 3; equal created values fall back to
    // ascending id.
    return a.created != b.created ? a.created > b.created : a.id < b.id;
}

std::size_t SearchCandidates::keyTerms(const Json &facetFilters)
{
    std::size_t keys = 0;
    for (const std::string &term : plainTerms(facetFilters))
        keys += !plainValue(term, "userId").empty() || !plainValue(term, "templateId").empty();
    return keys;
}

SearchCandidates::Page SearchCandidates::page(DocumentStore &store, const Json &facetFilters,
                                              const std::vector<std::string> &words,
                                              const std::vector<std::string> &accounts,
                                              std::int64_t first, std::int64_t size)
{
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    const Words split = wordsOf(words);
    std::vector<std::pair<Scope, std::optional<std::vector<std::int64_t>>>> scopes;
    Page page;
    for (const Scope &scope : scopesOf(db, facetFilters, accounts)) {
        // With words, the hits are the matching row ids, kept for top; without words, every row of
        // the range counts, and top walks the ordered rows.
        if (split.any()) {
            std::vector<std::int64_t> rows = hitRows(db, scope, split);
            page.total += static_cast<std::int64_t>(rows.size());
            scopes.emplace_back(scope, std::move(rows));
        } else {
            page.total += rowsIn(db, scope.range);
            scopes.emplace_back(scope, std::nullopt);
        }
    }
    // first may be any 64-bit count: nothing is ranked past the last hit.
    if (first >= page.total)
        return page;
    // end cannot overflow: with first below total, first plus at most total - first stays within
    // total. Total 45, first 40 and size 20 give end 45.
    const std::int64_t end = std::min(page.total, first + std::min(size, page.total - first));
    for (const auto &[scope, rows] : scopes) {
        // Each scope gives its own first end hits, since the page's hits may all come from one
        // scope.
        std::vector<Candidate> best = top(db, scope, rows, end);
        page.hits.insert(page.hits.end(), std::make_move_iterator(best.begin()),
                         std::make_move_iterator(best.end()));
    }
    // One scope's hits are already in order; several are merged by sorting, then cut to end and
    // stripped of the first `first`: with end 45 and first 40, the page keeps 5.
    if (scopes.size() > 1)
        std::sort(page.hits.begin(), page.hits.end(), before);
    if (static_cast<std::int64_t>(page.hits.size()) > end)
        page.hits.resize(static_cast<std::size_t>(end));
    page.hits.erase(page.hits.begin(),
                    page.hits.begin() + std::min<std::ptrdiff_t>(first, page.hits.size()));
    return page;
}

std::vector<SearchCandidates::Candidate>
SearchCandidates::members(DocumentStore &store, const Json &facetFilters,
                          const std::vector<std::string> &words,
                          const std::vector<std::string> &accounts)
{
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    const Words split = wordsOf(words);
    std::vector<Candidate> out;
    for (const Scope &scope : scopesOf(db, facetFilters, accounts)) {
        std::vector<Candidate> some;
        if (split.any()) {
            some = candidatesOf(db, hitRows(db, scope, split));
        } else {
            // With no words, every row in the scope's range is a candidate, read in rowid order.
            Statement select = db.prepare("SELECT created, object_id, document_row FROM"
                                          " search_members WHERE rowid BETWEEN ?1 AND ?2");
            select.bind(1, scope.range.first).bind(2, scope.range.last);
            while (select.step())
                some.push_back(candidateAt(select, 0));
        }
        out.insert(out.end(), std::make_move_iterator(some.begin()),
                   std::make_move_iterator(some.end()));
    }
    return out;
}

std::optional<StoredDocument> SearchCandidates::document(DocumentStore &store, std::int64_t row)
{
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    // The row must also belong to the members collection; readRows decodes it, and an empty result
    // means the member is gone.
    Statement select = db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                  " WHERE rowid = ?1 AND collection_path = 'members'");
    select.bind(1, row);
    std::vector<StoredDocument> rows = DocumentStore::readRows(select);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace devserver
