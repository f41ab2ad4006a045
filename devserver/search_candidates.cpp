#include "search_candidates.h"

#include "document_store.h"
#include "value_order.h"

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

} // namespace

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
    // The SQL text depends only on the number of keys and words; values are bound parameters.
    std::string sql = "SELECT path, fields, create_time, update_time FROM documents WHERE path IN (";
    int parameter = 2;
    bool first = true;
    auto next = [&] {
        if (!first)
            sql += " INTERSECT ";
        first = false;
    };
    for (std::size_t i = 0; i < keys.size(); ++i, parameter += 2) {
        next();
        sql += "SELECT path FROM field_index WHERE collection_path = ?1 AND field = ?"
            + std::to_string(parameter) + " AND value_key = ?" + std::to_string(parameter + 1);
    }
    for (std::size_t i = 0; i < words.size(); ++i, ++parameter) {
        next();
        // A string's key is "4" followed by the text: the digit may give a candidate too many,
        // never one too few.
        sql += "SELECT path FROM field_index WHERE collection_path = ?1"
               " AND field IN ('name', 'email', 'phone')"
               " AND instr(lower(CAST(value_key AS TEXT)), ?"
            + std::to_string(parameter) + ") > 0";
    }
    sql += ")";
    Database &db = store.database();
    std::lock_guard lock(db.mutex());
    Statement select = db.prepare(sql);
    select.bind(1, kMembers);
    parameter = 2;
    for (const auto &[field, key] : keys) {
        select.bind(parameter++, field);
        select.bindBlob(parameter++, key);
    }
    for (const std::string &word : words)
        select.bind(parameter++, word);
    std::vector<StoredDocument> out;
    while (select.step()) {
        StoredDocument doc;
        doc.path = select.columnText(0);
        doc.fields = Json::parse(select.columnText(1));
        doc.createMicros = select.columnInt(2);
        doc.updateMicros = select.columnInt(3);
        out.push_back(std::move(doc));
    }
    return out;
}

} // namespace devserver
