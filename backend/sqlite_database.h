#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

// One prepared statement of a SqliteDatabase; values are always bound, never pasted into the
// SQL text. Throws BackendError (INTERNAL, "The local store failed: ...") on an SQLite error.
// Must not outlive its database.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement &bind(int index, const QString &text);
    SqliteStatement &bind(int index, qint64 value);
    SqliteStatement &bindNull(int index);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Steps to the end and resets, for statements without rows.
    void run();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *_db;
    sqlite3_stmt *_stmt = nullptr;
};

// One SQLite connection in WAL mode, made private (0600) at creation. `synchronous` FULL makes
// a commit that returned survive a power loss; NORMAL only a crash of the process. Main thread.
class SqliteDatabase
{
public:
    // Throws BackendError when the file cannot be opened.
    explicit SqliteDatabase(const QString &filePath);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    void exec(const char *sql);
    sqlite3 *handle() const { return _db; }
    qint64 lastInsertId() const;

    [[noreturn]] static void fail(sqlite3 *db, const char *what);

private:
    sqlite3 *_db = nullptr;
};

// A transaction that rolls back unless committed. `durable` commits with synchronous FULL.
class SqliteTransaction
{
public:
    SqliteTransaction(SqliteDatabase &db, bool durable);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    void commit();

private:
    SqliteDatabase &_db;
    bool _open = true;
};

} // namespace backend
