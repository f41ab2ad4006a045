#include "search_candidates.h"

#include "document_store.h"
#include "resource_names.h"
#include "timestamp.h"
#include "value_codec.h"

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

// Fills `table` from the stored members once, `filled` marking it done.
void fillOnce(Database &db, const char *filled,
              void (*add)(Database &, const std::string &, const Json &))
{
    if (db.prepare("SELECT 1 FROM " + std::string(filled)).step())
        return;
    Transaction transaction(db);
    Statement documents =
        db.prepare("SELECT path, fields FROM documents WHERE collection_path = ?1");
    documents.bind(1, kMembers);
    while (documents.step())
        add(db, documents.columnText(0), Json::parse(documents.columnText(1)));
    db.exec(("INSERT INTO " + std::string(filled) + "(done) VALUES(1)").c_str());
    transaction.commit();
}

void addText(Database &db, const std::string &path, const Json &fields)
{
    db.prepare("INSERT INTO search_text(rowid, text)"
               " SELECT rowid, ?2 FROM documents WHERE path = ?1")
        .bind(1, path)
        .bind(2, searchText(fields))
        .run();
}

void addOrder(Database &db, const std::string &path, const Json &fields)
{
    Statement insert = db.prepare("INSERT INTO search_order(rowid, owner, template, created,"
                                  " object_id) SELECT rowid, ?2, ?3, ?4, ?5 FROM documents"
                                  " WHERE path = ?1");
    insert.bind(1, path);
    int parameter = 2;
    for (const char *key : {"userId", "templateId"}) {
        auto it = fields.find(key);
        if (it != fields.end() && ValueCodec::kindOf(*it) == ValueCodec::Kind::String)
            insert.bind(parameter++, it->begin().value().get_ref<const std::string &>());
        else
            insert.bindNull(parameter++);
    }
    insert.bind(4, SearchCandidates::createdMillis(fields))
        .bind(5, ResourceNames::lastSegment(path))
        .run();
}

} // namespace

std::int64_t SearchCandidates::createdMillis(const Json &fields)
{
    auto it = fields.find("created");
    if (it == fields.end())
        return 0;
    if (ValueCodec::kindOf(*it) == ValueCodec::Kind::Integer)
        return ValueCodec::integerOf(*it);
    if (ValueCodec::kindOf(*it) == ValueCodec::Kind::Timestamp) {
        auto t = Timestamp::parse(it->begin().value().get<std::string>());
        return t ? t->seconds * 1000 + t->nanos / 1000000 : 0;
    }
    return 0;
}

bool SearchCandidates::before(const Candidate &a, const Candidate &b)
{
    return a.created != b.created ? a.created > b.created : a.id < b.id;
}

void SearchCandidates::createSchema(Database &db)
{
    // A trigram full-text index of each member's text, its row id the document's row id, so
    // that a word of three characters or more is found without reading every text; and each
    // member's owner and order keys under the same row id, so that hits are ranked and counted
    // without reading their documents.
    db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(text,"
            " tokenize = 'trigram');"
            "CREATE TABLE IF NOT EXISTS search_text_filled(done INTEGER);"
            "CREATE TABLE IF NOT EXISTS search_order(owner TEXT, template TEXT,"
            " created INTEGER NOT NULL, object_id TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS search_order_by_owner ON search_order(owner);"
            "CREATE TABLE IF NOT EXISTS search_order_filled(done INTEGER);");
    fillOnce(db, "search_text_filled", addText);
    fillOnce(db, "search_order_filled", addOrder);
}

void SearchCandidates::add(Database &db, const std::string &collectionPath,
                           const std::string &path, const Json &fields)
{
    if (collectionPath != kMembers)
        return;
    remove(db, path);
    addText(db, path, fields);
    addOrder(db, path, fields);
}

void SearchCandidates::remove(Database &db, const std::string &path)
{
    // Before the document's row goes: its row id names the rows.
    db.prepare("DELETE FROM search_text WHERE rowid IN (SELECT rowid FROM documents"
               " WHERE path = ?1)")
        .bind(1, path)
        .run();
    db.prepare("DELETE FROM search_order WHERE rowid IN (SELECT rowid FROM documents"
               " WHERE path = ?1)")
        .bind(1, path)
        .run();
}

SearchCandidates::Found SearchCandidates::members(DocumentStore &store, const Json &facetFilters,
                                                  const std::vector<std::string> &words,
                                                  const std::vector<std::string> &accounts)
{
    Found found;
    if (accounts.empty())
        return found;
    // The exact texts the terms name, compared with the owner and template columns (the
    // member's "userId" and "templateId" texts, NULL when they are not texts).
    std::vector<std::pair<const char *, std::string>> keys;
    for (const std::string &term : plainTerms(facetFilters)) {
        for (const char *attribute : {"userId", "templateId"}) {
            const std::string value = plainValue(term, attribute);
            if (!value.empty())
                keys.emplace_back(attribute == std::string("userId") ? "o.owner" : "o.template",
                                  value);
        }
    }
    found.keyTerms = keys.size();
    // The SQL text depends only on the number of accounts, the words' lengths and the number
    // of keys; values are bound parameters. Words of three characters or more go through the
    // trigram index; every word is then looked for in the texts, which is the search's own
    // match (the index folds more than ASCII case).
    std::string match;
    for (const std::string &word : words) {
        if (word.size() < 3)
            continue;
        std::string quoted = "\"";
        for (char c : word)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        match += (match.empty() ? "" : " AND ") + quoted + "\"";
    }
    int parameter = 1;
    auto next = [&] { return "?" + std::to_string(parameter++); };
    std::string sql = "SELECT o.rowid, o.created, o.object_id FROM search_order o WHERE o.owner IN (";
    for (std::size_t i = 0; i < accounts.size(); ++i)
        sql += (i ? ", " : "") + next();
    sql += ")";
    if (!words.empty()) {
        sql += " AND o.rowid IN (SELECT rowid FROM search_text WHERE 1";
        if (!match.empty())
            sql += " AND search_text MATCH " + next();
        for (std::size_t i = 0; i < words.size(); ++i)
            sql += " AND instr(text, " + next() + ") > 0";
        sql += ")";
    }
    for (const auto &key : keys)
        sql += std::string(" AND ") + key.first + " = " + next();
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    Statement select = db.prepare(sql);
    parameter = 1;
    for (const std::string &account : accounts)
        select.bind(parameter++, account);
    if (!words.empty() && !match.empty())
        select.bind(parameter++, match);
    for (const std::string &word : words)
        select.bind(parameter++, word);
    for (const auto &key : keys)
        select.bind(parameter++, key.second);
    while (select.step())
        found.candidates.push_back({select.columnInt(1), select.columnText(2), select.columnInt(0)});
    return found;
}

std::optional<StoredDocument> SearchCandidates::document(DocumentStore &store, std::int64_t row)
{
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    Statement select = db.prepare("SELECT path, fields, create_time, update_time FROM documents"
                                  " WHERE rowid = ?1 AND collection_path = ?2");
    select.bind(1, row).bind(2, kMembers);
    std::vector<StoredDocument> rows = DocumentStore::readRows(select);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace devserver
