/*
 * Keeps the cache's eq_index table in step with the stored documents, and picks the query filter
 * that table can answer. update first deletes every row of a path, then walks the document's
 * fields recursively, writing one row per scalar field under its dotted name and its parent
 * collection. lookupFor turns the first equality or "in" filter whose operands all have index keys
 * into a field and a list of keys. Both sides rely on QueryMatcher::indexKey, and an empty key
 * marks a value the index leaves out.
 */
#include "backend/equality_index.h"

#include "backend/query_matcher.h"

namespace backend {

void EqualityIndex::create(SqliteDatabase &db)
{
    // IF NOT EXISTS lets create run on every open without failing; eq_lookup serves lookups by
    // collection, field and key, and eq_path serves the per-path delete in update.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS eq_index(
  collection TEXT NOT NULL, field TEXT NOT NULL, key TEXT NOT NULL, path TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS eq_lookup ON eq_index(collection, field, key);
CREATE INDEX IF NOT EXISTS eq_path ON eq_index(path);
)sql");
}

void EqualityIndex::update(SqliteDatabase &db, const QString &path, const DocumentSnapshot *doc)
{
    // The old rows go first so that a field the new version dropped or changed leaves no stale
    // key; with a null doc, update only deletes.
    SqliteStatement remove(db.handle(), "DELETE FROM eq_index WHERE path = ?");
    remove.bind(1, path).run();
    if (!doc)
        return;
    SqliteStatement insert(db.handle(),
                           "INSERT INTO eq_index(collection, field, key, path) VALUES(?, ?, ?, ?)");
    // The collection is the path without its last segment: "users/u1/settings/s" gives
    // "users/u1/settings".
    _insert(insert, path.section(QLatin1Char('/'), 0, -2), path, doc->data, QString());
}

void EqualityIndex::_insert(SqliteStatement &insert, const QString &collection,
                            const QString &path, const QVariantMap &data, const QString &prefix)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        // A nested map adds its own keys after a dot: {a: {b: 1}} is indexed as field "a.b".
        const QString field = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().userType() == QMetaType::QVariantMap) {
            _insert(insert, collection, path, it.value().toMap(), field);
            continue;
        }
        const QString key = QueryMatcher::indexKey(it.value());
        if (!key.isEmpty())
            insert.bind(1, collection).bind(2, field).bind(3, key).bind(4, path).run();
    }
}

std::optional<EqualityIndex::Lookup> EqualityIndex::lookupFor(const Query &query)
{
    for (const Query::Filter &filter : query.filters) {
        // Filters on __name__ are skipped because the index holds only fields from the document
        // data.
        if (filter.field == QLatin1String("__name__"))
            continue;
        Lookup lookup{filter.field, {}};
        if (filter.op == Query::Op::Equal)
            lookup.keys.append(QueryMatcher::indexKey(filter.value));
        else if (filter.op == Query::Op::In)
            for (const QVariant &v : filter.value.toList())
                lookup.keys.append(QueryMatcher::indexKey(v));
        else
            continue;
        // An array or map operand is not in the index.
        if (!lookup.keys.contains(QString()))
            return lookup;
    }
    return std::nullopt;
}

} // namespace backend
