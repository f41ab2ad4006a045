#include "search_candidates.h"

#include "document_store.h"
#include "value_codec.h"
#include "value_order.h"

#include <cctype>

namespace devserver {

namespace {

constexpr const char *kMembers = "members";

// The exact value of a plain "attribute:value" term, or "" when the term is another one.
std::string plainValue(const std::string &term, const std::string &attribute)
{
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

// The searched fields' texts, lower case (ASCII, as the search compares them), one a line.
std::string searchText(const Json &fields)
{
    std::string out;
    for (const char *key : {"name", "email", "phone"}) {
        auto it = fields.find(key);
        if (it == fields.end() || ValueCodec::kindOf(*it) != ValueCodec::Kind::String)
            continue;
        for (unsigned char c : it->begin().value().get_ref<const std::string &>())
            out.push_back(static_cast<char>(std::tolower(c)));
        out.push_back('\n');
    }
    return out;
}

} // namespace

void SearchCandidates::createSchema(Database &db)
{
    // A trigram full-text index of each member's text, its row id the document's row id, so
    // that a word of three characters or more is found without reading every text.
    db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(text,"
            " tokenize = 'trigram');"
            "CREATE TABLE IF NOT EXISTS search_text_filled(done INTEGER);");
    if (db.prepare("SELECT 1 FROM search_text_filled").step())
        return;
    Transaction transaction(db);
    Statement documents =
        db.prepare("SELECT path, fields FROM documents WHERE collection_path = ?1");
    documents.bind(1, kMembers);
    while (documents.step())
        add(db, kMembers, documents.columnText(0), Json::parse(documents.columnText(1)));
    db.exec("INSERT INTO search_text_filled(done) VALUES(1)");
    transaction.commit();
}

void SearchCandidates::add(Database &db, const std::string &collectionPath,
                           const std::string &path, const Json &fields)
{
    if (collectionPath != kMembers)
        return;
    remove(db, path);
    db.prepare("INSERT INTO search_text(rowid, text)"
               " SELECT rowid, ?2 FROM documents WHERE path = ?1")
        .bind(1, path)
        .bind(2, searchText(fields))
        .run();
}

void SearchCandidates::remove(Database &db, const std::string &path)
{
    // Before the document's row goes: its row id names the text.
    db.prepare("DELETE FROM search_text WHERE rowid IN (SELECT rowid FROM documents"
               " WHERE path = ?1)")
        .bind(1, path)
        .run();
}

std::vector<StoredDocument> SearchCandidates::members(DocumentStore &store,
                                                      const Json &facetFilters,
                                                      const std::vector<std::string> &words)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string &term : plainTerms(facetFilters)) {
        for (const char *attribute : {"userId", "templateId"}) {
            const std::string value = plainValue(term, attribute);
            if (!value.empty())
                keys.emplace_back(attribute, *ValueOrder::equalityKey(Json{{"stringValue", value}}));
        }
    }
    if (keys.empty() && words.empty())
        return store.listCollection(kMembers);
    if (words.empty())
        return store.findEqual(kMembers, keys);
    // The SQL text depends only on the words' lengths and the number of keys; values are bound
    // parameters. Words of three characters or more go through the trigram index, shorter ones
    // are looked for in the texts; the facets are looked up per matching member.
    std::string match;
    std::vector<std::string> shortWords;
    for (const std::string &word : words) {
        if (word.size() < 3) {
            shortWords.push_back(word);
            continue;
        }
        std::string quoted = "\"";
        for (char c : word)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        match += (match.empty() ? "" : " AND ") + quoted + "\"";
    }
    // The text index drives: the matching row ids first, then their documents.
    std::string texts = "SELECT rowid FROM search_text WHERE 1";
    int parameter = 2;
    if (!match.empty())
        texts += " AND search_text MATCH ?" + std::to_string(parameter++);
    for (std::size_t i = 0; i < shortWords.size(); ++i)
        texts += " AND instr(text, ?" + std::to_string(parameter++) + ") > 0";
    std::string sql = "SELECT d.path, d.fields, d.create_time, d.update_time FROM documents d"
                      " WHERE d.rowid IN (" + texts + ") AND d.collection_path = ?1";
    for (std::size_t i = 0; i < keys.size(); ++i, parameter += 2)
        sql += " AND EXISTS (SELECT 1 FROM field_index f WHERE f.collection_path = ?1"
               " AND f.field = ?" + std::to_string(parameter) + " AND f.value_key = ?"
            + std::to_string(parameter + 1) + " AND f.path = d.path)";
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    Statement select = db.prepare(sql);
    select.bind(1, kMembers);
    parameter = 2;
    if (!match.empty())
        select.bind(parameter++, match);
    for (const std::string &word : shortWords)
        select.bind(parameter++, word);
    for (const auto &[field, key] : keys) {
        select.bind(parameter++, field);
        select.bindBlob(parameter++, key);
    }
    return DocumentStore::readRows(select);
}

} // namespace devserver
