/*
 * Keeps one user's document cache and unacknowledged write queue in a single SQLite database. Each
 * row in docs holds two views of a path: remote, which is what the store last returned, and local,
 * which is remote with the queued writes replayed by _apply. _writeRow stores both views and keeps
 * the equality index in step with the local view. append stores a batch, lists the paths it
 * touches in queue_paths and updates local views, all in one transaction; acknowledge folds a
 * batch into remote views, and reject rebuilds local views from what is still queued. Reads answer
 * from local views and flag any path that has queued writes as pending.
 */
#include "backend/local_store.h"

#include "backend/equality_index.h"
#include "backend/query_matcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

namespace backend {

namespace {

// The parent collection's path is everything before the last slash, so "users/a/posts/p1" gives
// "users/a/posts".
QString collectionOf(const QString &path)
{
    return path.section(QLatin1Char('/'), 0, -2);
}

// The *_known flags separate "never seen" from "known to be missing", which is a set flag with
// NULL text; local and remote hold _encode's JSON. queue keeps each batch as one JSON array in seq
// order. queue_paths lists each distinct path a batch touches, and its indexes serve per-path,
// per-collection and per-batch lookups without decoding batches.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS docs(
  path TEXT PRIMARY KEY,
  collection TEXT NOT NULL,
  local_known INTEGER NOT NULL,
  local TEXT,
  remote_known INTEGER NOT NULL,
  remote TEXT);
CREATE INDEX IF NOT EXISTS docs_collection ON docs(collection);
CREATE TABLE IF NOT EXISTS queue(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, writes TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS queue_paths(
  seq INTEGER NOT NULL, path TEXT NOT NULL, collection TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS queue_paths_path ON queue_paths(path, seq);
CREATE INDEX IF NOT EXISTS queue_paths_collection ON queue_paths(collection);
CREATE INDEX IF NOT EXISTS queue_paths_seq ON queue_paths(seq);
)sql";

} // namespace

// Members are built in declaration order, so the lock file is taken before the database is opened.
LocalStore::LocalStore(const QString &filePath, QString uid, ValueJson values)
    : _uid(std::move(uid))
    , _values(std::move(values))
    , _lock(filePath + QStringLiteral(".lock"))
    , _db(filePath)
{
    // IF NOT EXISTS makes the schema harmless to run on every open.
    _db.exec(kSchema);
    EqualityIndex::create(_db);
    // The local views of queued writes come back after a sign-out cleared the cache (and are
    // the same again after a restart).
    // Each batch is read once, its writes grouped by path in queue order.
    SqliteTransaction transaction(_db, false);
    // Appending in seq order keeps each path's writes in the order they were made, so _derive
    // replays them as they were queued.
    SqliteStatement batches(_db.handle(), "SELECT writes FROM queue ORDER BY seq");
    QHash<QString, QList<Write>> pending;
    while (batches.step()) {
        for (Write &write : _writesOf(batches.text(0)))
            pending[write.path].append(std::move(write));
    }
    // Rebuilding each queued path from its remote view makes local equal remote plus queue again,
    // whatever the cache held before.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        _derive(it.key(), it.value());
    transaction.commit();
}

QString LocalStore::folder()
{
    // An unset or empty variable falls back to the application's standard data folder.
    QString folder = qEnvironmentVariable("KIVORA_BACKEND_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/backend");
    // mkpath also succeeds when the folder exists; chmod then runs each time, so an older folder
    // with wider permissions is narrowed too.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString LocalStore::filePathFor(const QString &folder, const QString &projectKey,
                                const QString &uid)
{
    // The newline between key and uid keeps the pair ("ab", "c") from hashing like ("a", "bc").
    // The first 32 hex digits of the SHA-256 digest become a fixed-length file name.
    const QByteArray hash = QCryptographicHash::hash((projectKey + QLatin1Char('\n') + uid).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".sqlite");
}

QString LocalStore::_encode(const DocumentSnapshot &doc) const
{
    // Only fields and the two times are stored. Path is the row key, and a non-NULL column means
    // the document exists, so _decode restores both.
    const QJsonObject json{{QStringLiteral("fields"), _values.encodeFields(doc.data)},
                           {QStringLiteral("createTime"), doc.createTime.toRfc3339()},
                           {QStringLiteral("updateTime"), doc.updateTime.toRfc3339()}};
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

DocumentSnapshot LocalStore::_decode(const QString &path, const QString &json) const
{
    // Text that does not parse as a JSON object yields an empty object here.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    DocumentSnapshot doc;
    doc.path = path;
    // Only non-NULL columns reach _decode, so a decoded document always exists.
    doc.exists = true;
    doc.data = _values.decodeFields(object.value(QLatin1String("fields")));
    doc.createTime = Timestamp::parse(object.value(QLatin1String("createTime")).toString());
    doc.updateTime = Timestamp::parse(object.value(QLatin1String("updateTime")).toString());
    return doc;
}

// A path with no row gives a Row with exists false and both views unknown.
LocalStore::Row LocalStore::_row(const QString &path)
{
    SqliteStatement select(_db.handle(),
                           "SELECT local_known, local, remote_known, remote FROM docs WHERE path = ?");
    select.bind(1, path);
    Row row;
    if (!select.step())
        return row;
    row.exists = true;
    row.local.known = select.integer(0) != 0;
    // A NULL column with known set means the document is known to be missing.
    if (!select.isNull(1))
        row.local.doc = _decode(path, select.text(1));
    row.remote.known = select.integer(2) != 0;
    if (!select.isNull(3))
        row.remote.doc = _decode(path, select.text(3));
    return row;
}

void LocalStore::_writeRow(const QString &path, const Row &row)
{
    // A row that neither view knows carries no information, so it is deleted and its index entries
    // are dropped.
    if (!row.local.known && !row.remote.known) {
        SqliteStatement remove(_db.handle(), "DELETE FROM docs WHERE path = ?");
        remove.bind(1, path).run();
        EqualityIndex::update(_db, path, nullptr);
        return;
    }
    SqliteStatement upsert(_db.handle(),
                           "INSERT OR REPLACE INTO docs(path, collection, local_known, local, "
                           "remote_known, remote) VALUES(?, ?, ?, ?, ?, ?)");
    // The collection column is what query() and the docs_collection index select on.
    upsert.bind(1, path).bind(2, collectionOf(path)).bind(3, qint64(row.local.known));
    if (row.local.doc)
        upsert.bind(4, _encode(*row.local.doc));
    else
        upsert.bindNull(4);
    upsert.bind(5, qint64(row.remote.known));
    if (row.remote.doc)
        upsert.bind(6, _encode(*row.remote.doc));
    else
        upsert.bindNull(6);
    upsert.run();
    // The index follows the local view only, because reads answer from it. A missing local
    // document removes the path's entries.
    EqualityIndex::update(_db, path, row.local.doc ? &*row.local.doc : nullptr);
}



// Any queue_paths row for the path means some unacknowledged batch still touches it.
bool LocalStore::_pending(const QString &path)
{
    SqliteStatement select(_db.handle(), "SELECT 1 FROM queue_paths WHERE path = ? LIMIT 1");
    select.bind(1, path);
    return select.step();
}

QList<Write> LocalStore::_writesOf(const QString &stored) const
{
    QList<Write> writes;
    // Text that is not a JSON array iterates nothing and gives an empty list.
    for (const QJsonValue &entry : QJsonDocument::fromJson(stored.toUtf8()).array())
        writes.append(Write::fromStored(entry.toObject(), _values));
    return writes;
}

QList<Write> LocalStore::_queuedWritesFor(const QString &path)
{
    // The join fetches only the batches touching this path. Each batch still holds all of its
    // writes, so the loop keeps just this path's writes.
    SqliteStatement select(_db.handle(),
                           "SELECT q.writes FROM queue_paths p JOIN queue q ON q.seq = p.seq "
                           "WHERE p.path = ? ORDER BY p.seq");
    select.bind(1, path);
    QList<Write> out;
    while (select.step()) {
        for (Write &write : _writesOf(select.text(0))) {
            if (write.path == path)
                out.append(std::move(write));
        }
    }
    return out;
}

// Replays writes on one view in order. Each write receives the current data, which is nullopt for
// a missing or unknown document, and applyTo changes it in place.
void LocalStore::_apply(const QList<Write> &writes, const QString &path, Held &held)
{
    for (const Write &write : writes) {
        if (write.path != path)
            continue;
        std::optional<QVariantMap> data;
        if (held.doc)
            data = held.doc->data;
        write.applyTo(data);
        // An update says nothing about a document not held.
        if (write.kind != Write::Kind::Update)
            held.known = true;
        // While the view stays unknown, the update's result is thrown away. For example, an update
        // to a never-read document leaves local unknown, so document() returns nullopt.
        if (!held.known)
            continue;
        // Data that is nullopt after a write means a delete: the document is now known to be
        // missing.
        if (!data) {
            held.doc.reset();
            continue;
        }
        // Starting from the held snapshot keeps its createTime and updateTime. A document created
        // locally starts from default times.
        DocumentSnapshot doc = held.doc.value_or(DocumentSnapshot{});
        doc.path = path;
        doc.exists = true;
        doc.data = *data;
        held.doc = doc;
    }
}

// The old local view is discarded, not patched, so writes that are no longer queued (for example,
// a rejected batch) disappear from it.
void LocalStore::_derive(const QString &path, const QList<Write> &queued)
{
    Row row = _row(path);
    row.local = row.remote;
    _apply(queued, path, row.local);
    _writeRow(path, row);
}

std::optional<DocumentSnapshot> LocalStore::document(const QString &path)
{
    const Row row = _row(path);
    if (!row.local.known)
        return std::nullopt;
    // A known-missing document yields a default snapshot that carries only the path and the two
    // flags.
    DocumentSnapshot doc = row.local.doc.value_or(DocumentSnapshot{});
    doc.path = path;
    doc.fromCache = true;
    // hasPendingWrites is worked out from the queue on each read; it is never stored.
    doc.hasPendingWrites = _pending(path);
    return doc;
}

void LocalStore::putRemote(const QList<DocumentSnapshot> &documents)
{
    SqliteTransaction transaction(_db, false);
    bool changed = false;
    for (const DocumentSnapshot &given : documents) {
        DocumentSnapshot doc = given;
        // These flags describe a read, not the document, so they are cleared before the snapshot
        // is compared and stored.
        doc.fromCache = false;
        doc.hasPendingWrites = false;
        Row row = _row(doc.path);
        // A missing document is kept as a known remote view with no snapshot.
        std::optional<DocumentSnapshot> remote;
        if (doc.exists)
            remote = doc;
        // A remote view that is unchanged skips the row. If nothing changed at all, the
        // transaction is never committed and no write happens.
        if (row.remote.known && row.remote.doc == remote)
            continue;
        row.remote.known = true;
        row.remote.doc = remote;
        row.local = row.remote;
        // Replaying the path's queued writes means a fresh read never hides a write the store has
        // not yet acknowledged.
        _apply(_queuedWritesFor(doc.path), doc.path, row.local);
        _writeRow(doc.path, row);
        changed = true;
    }
    if (changed)
        transaction.commit();
}

// Expects column 0 to be the path and column 1 the local JSON. Both callers filter on local IS NOT
// NULL, so every row decodes.
QList<DocumentSnapshot> LocalStore::_rows(SqliteStatement &statement)
{
    QList<DocumentSnapshot> out;
    while (statement.step())
        out.append(_decode(statement.text(0), statement.text(1)));
    return out;
}

QList<DocumentSnapshot> LocalStore::query(const Query &query)
{
    const QString collection = query.collectionPath();
    // Candidates: the documents an equality (or "in") filter finds in the index, else the
    // whole collection.
    const std::optional<EqualityIndex::Lookup> lookup = EqualityIndex::lookupFor(query);
    QList<DocumentSnapshot> candidates;
    if (lookup) {
        SqliteStatement select(_db.handle(),
                               "SELECT d.path, d.local FROM eq_index i JOIN docs d ON d.path = i.path "
                               "WHERE i.collection = ? AND i.field = ? AND i.key = ? "
                               "AND d.local IS NOT NULL");
        // One statement serves every key: reset lets it run again with new bindings, and each
        // key's rows are appended. The index only narrows the candidates, because
        // QueryMatcher::run still applies every filter.
        for (const QString &key : lookup->keys) {
            select.bind(1, collection).bind(2, lookup->field).bind(3, key);
            candidates += _rows(select);
            select.reset();
        }
    } else {
        SqliteStatement select(_db.handle(), "SELECT path, local FROM docs WHERE collection = ? "
                                             "AND local IS NOT NULL");
        select.bind(1, collection);
        candidates = _rows(select);
    }
    // run applies the filters, ordering, cursor and limit to the candidates.
    QList<DocumentSnapshot> answer = QueryMatcher::run(query, std::move(candidates));
    for (DocumentSnapshot &doc : answer) {
        doc.fromCache = true;
        doc.hasPendingWrites = _pending(doc.path);
    }
    return answer;
}

QList<DocumentSnapshot> LocalStore::withPendingWrites(const Query &query,
                                                      QList<DocumentSnapshot> answer)
{
    // Every path in the collection with queued writes is replaced by its local view. The store's
    // copy is dropped, the local one is added if it exists, and the matcher then filters and sorts
    // again. A queued write that makes a document stop matching therefore removes it, and one that
    // makes it match adds it.
    SqliteStatement select(_db.handle(),
                           "SELECT DISTINCT path FROM queue_paths WHERE collection = ?");
    select.bind(1, query.collectionPath());
    QSet<QString> pending;
    while (select.step())
        pending.insert(select.text(0));
    if (pending.isEmpty())
        return answer;
    answer.erase(std::remove_if(answer.begin(), answer.end(),
                                [&](const DocumentSnapshot &d) { return pending.contains(d.path); }),
                 answer.end());
    for (const QString &path : pending) {
        if (std::optional<DocumentSnapshot> doc = document(path); doc && doc->exists) {
            // The document joins an answer that came from the store, so it is not flagged as
            // coming from the cache.
            doc->fromCache = false;
            answer.append(*doc);
        }
    }
    return QueryMatcher::run(query, std::move(answer));
}

void LocalStore::clearCache()
{
    {
        // The queue tables are kept, so unsent writes survive a sign-out and the constructor
        // rebuilds their local views on the next open.
        SqliteTransaction transaction(_db, true);
        _db.exec("DELETE FROM docs; DELETE FROM eq_index;");
        transaction.commit();
    }
    // Nothing of the documents stays in the write-ahead log either.
    _db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

qint64 LocalStore::append(const QList<Write> &writes)
{
    QJsonArray stored;
    for (const Write &write : writes)
        stored.append(write.toStored(_values));
    SqliteTransaction transaction(_db, true);
    SqliteStatement insert(_db.handle(), "INSERT INTO queue(writes) VALUES(?)");
    insert.bind(1, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))).run();
    // AUTOINCREMENT never reuses a seq, so seq order is insertion order, and first() and the
    // replay loops depend on that.
    const qint64 seq = _db.lastInsertId();
    SqliteStatement path(_db.handle(),
                         "INSERT INTO queue_paths(seq, path, collection) VALUES(?, ?, ?)");
    QSet<QString> seen;
    for (const Write &write : writes) {
        // A path written twice in one batch is listed once in queue_paths, but every write is
        // still applied to the local view, in order.
        if (!seen.contains(write.path)) {
            seen.insert(write.path);
            path.bind(1, seq).bind(2, write.path).bind(3, collectionOf(write.path)).run();
        }
        Row row = _row(write.path);
        // Only the local view changes here. Remote stays as the store last gave it until
        // acknowledge.
        _apply({write}, write.path, row.local);
        _writeRow(write.path, row);
    }
    transaction.commit();
    return seq;
}

std::optional<LocalStore::Batch> LocalStore::first()
{
    // Gives the oldest batch by seq, or nullopt when the queue is empty.
    SqliteStatement select(_db.handle(), "SELECT seq, writes, sent FROM queue ORDER BY seq LIMIT 1");
    if (!select.step())
        return std::nullopt;
    Batch batch;
    batch.seq = select.integer(0);
    batch.writes = _writesOf(select.text(1));
    batch.sent = select.integer(2) != 0;
    return batch;
}

void LocalStore::markSent(qint64 seq)
{
    SqliteTransaction transaction(_db, false);
    SqliteStatement update(_db.handle(), "UPDATE queue SET sent = 1 WHERE seq = ?");
    update.bind(1, seq).run();
    transaction.commit();
}

// Runs inside the caller's transaction, so removing the batch and updating the views commit
// together.
QStringList LocalStore::_take(qint64 seq, QHash<QString, QList<Write>> *writes)
{
    SqliteStatement select(_db.handle(), "SELECT path FROM queue_paths WHERE seq = ?");
    select.bind(1, seq);
    QStringList paths;
    while (select.step())
        paths.append(select.text(0));
    if (writes) {
        // The batch read once and grouped by path, each path's writes in the batch's order.
        SqliteStatement batch(_db.handle(), "SELECT writes FROM queue WHERE seq = ?");
        batch.bind(1, seq);
        if (batch.step()) {
            for (Write &write : _writesOf(batch.text(0)))
                (*writes)[write.path].append(std::move(write));
        }
    }
    SqliteStatement removePaths(_db.handle(), "DELETE FROM queue_paths WHERE seq = ?");
    removePaths.bind(1, seq).run();
    SqliteStatement remove(_db.handle(), "DELETE FROM queue WHERE seq = ?");
    remove.bind(1, seq).run();
    return paths;
}

void LocalStore::acknowledge(qint64 seq)
{
    SqliteTransaction transaction(_db, false);
    QHash<QString, QList<Write>> writes;
    const QStringList paths = _take(seq, &writes);
    // The store now holds what the batch wrote; the local views already show it.
    for (const QString &path : paths) {
        Row row = _row(path);
        // Applying the batch to the remote view gives what the store now holds, as far as this
        // side knows.
        _apply(writes.value(path), path, row.remote);
        // With no other batch on the path, local is exactly remote plus these writes, so remote
        // takes it whole. Otherwise the later batches must stay visible only in the local view.
        if (!_pending(path) && row.local.known)
            row.remote = row.local;
        _writeRow(path, row);
    }
    transaction.commit();
}

QStringList LocalStore::reject(qint64 seq)
{
    SqliteTransaction transaction(_db, false);
    const QStringList paths = _take(seq, nullptr);
    // Local views are rebuilt from remote plus the batches still queued, which undoes this batch's
    // effect.
    for (const QString &path : paths)
        _derive(path, _queuedWritesFor(path));
    transaction.commit();
    return paths;
}

qint64 LocalStore::queuedBatches()
{
    SqliteStatement select(_db.handle(), "SELECT COUNT(*) FROM queue");
    // COUNT(*) always yields exactly one row.
    select.step();
    return select.integer(0);
}

} // namespace backend
