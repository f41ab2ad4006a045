#pragma once

#include "backend/document_snapshot.h"
#include "backend/file_lock.h"
#include "backend/query.h"
#include "backend/sqlite_database.h"
#include "backend/value_json.h"
#include "backend/write.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace backend {

// The client kit's local persistence for one signed-in user: a cache of the documents read
// from the store and the durable queue of writes not yet acknowledged, in one SQLite database
// (WAL) in a private folder. Each document is held twice: as the store last gave it ("remote",
// possibly not known) and as this side sees it ("local": remote with the queued writes applied),
// which is what reads from the cache answer. Equality lookups use an index of every scalar
// field, so a lookup among many documents reads only the matching ones.
//
// One client (of any process) at a time opens a database; the constructor throws BackendError
// for a database in use. A queued batch is synced to disk before append() returns; a crash mid-append loses that batch
// only. Throws BackendError (INTERNAL) when the database fails. Main thread.
class LocalStore
{
public:
    struct Batch
    {
        qint64 seq = 0;
        QList<Write> writes;
        // Sent at least once: a create that then meets ALREADY_EXISTS was applied by us.
        bool sent = false;
    };

    LocalStore(const QString &filePath, QString uid, ValueJson values);

    // The folder of the databases: $KIVORA_BACKEND_DATA_DIR when set, else "backend" under the
    // application's data folder. Made 0700.
    static QString folder();
    // One database per project (`projectKey`) and user.
    static QString filePathFor(const QString &folder, const QString &projectKey, const QString &uid);

    const QString &uid() const { return _uid; }

    // The local view of a held document (exists false: known to be missing), with its
    // hasPendingWrites flag; nullopt when the document is not held.
    std::optional<DocumentSnapshot> document(const QString &path);
    // Keeps documents as the store gave them (missing ones with exists == false).
    void putRemote(const QList<DocumentSnapshot> &documents);
    // The query's answer from the local views, flagged as from the cache.
    QList<DocumentSnapshot> query(const Query &query);
    // The store's answer to `query` with the queued writes of its collection applied.
    QList<DocumentSnapshot> withPendingWrites(const Query &query, QList<DocumentSnapshot> answer);
    // Forgets every document (signing out); the queue stays.
    void clearCache();

    // Appends a batch and applies it to the local views, synced. Gives its sequence number.
    qint64 append(const QList<Write> &writes);
    std::optional<Batch> first();
    void markSent(qint64 seq);
    // Takes the batch off the queue as the store applied it.
    void acknowledge(qint64 seq);
    // Takes the batch off the queue and out of the local views; gives its document paths.
    QStringList reject(qint64 seq);
    qint64 queuedBatches();

private:
    struct Held
    {
        bool known = false;
        std::optional<DocumentSnapshot> doc;
    };
    struct Row
    {
        bool exists = false;
        Held local;
        Held remote;
    };

    Row _row(const QString &path);
    void _writeRow(const QString &path, const Row &row);
    bool _pending(const QString &path);
    // The writes of a batch as the queue stores them, in order.
    QList<Write> _writesOf(const QString &stored) const;
    // The queued writes of `path`, batch after batch in queue order.
    QList<Write> _queuedWritesFor(const QString &path);
    // The local view of `path`: its remote one with `queued` (its queued writes) applied.
    void _derive(const QString &path, const QList<Write> &queued);
    // Takes a batch off the queue; gives its paths and (when asked) its writes by path.
    QStringList _take(qint64 seq, QHash<QString, QList<Write>> *writes);
    static void _apply(const QList<Write> &writes, const QString &path, Held &held);
    QString _encode(const DocumentSnapshot &doc) const;
    DocumentSnapshot _decode(const QString &path, const QString &json) const;
    QList<DocumentSnapshot> _rows(SqliteStatement &statement);

    QString _uid;
    ValueJson _values;
    // One client at a time sends a user's queue.
    FileLock _lock;
    SqliteDatabase _db;
};

} // namespace backend
