#pragma once

#include "backend/document_snapshot.h"
#include "backend/query.h"
#include "backend/sqlite_database.h"

#include <QStringList>

#include <optional>

namespace backend {

// The local cache's index of every scalar field (dotted paths into maps; not arrays) by
// collection, field and QueryMatcher::indexKey, so that an equality or "in" filter reads only
// the documents it matches. Its table lives in the cache's database; callers hold the
// transaction. Throws BackendError on an SQLite failure.
class EqualityIndex
{
public:
    struct Lookup
    {
        QString field;
        QStringList keys;
    };

    static void create(SqliteDatabase &db);
    // Replaces the entries of `path` by those of `doc` (none when null).
    static void update(SqliteDatabase &db, const QString &path, const DocumentSnapshot *doc);
    // The filter of `query` the index can answer, or nullopt (then the whole collection is read).
    static std::optional<Lookup> lookupFor(const Query &query);

private:
    static void _insert(SqliteStatement &insert, const QString &collection, const QString &path,
                        const QVariantMap &data, const QString &prefix);
};

} // namespace backend
