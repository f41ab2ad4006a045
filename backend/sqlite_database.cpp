/*
 * Wraps SQLite for the local store: one connection, prepared statements and scoped transactions.
 * Every SQLite error goes through fail, which throws BackendError. A SqliteStatement holds the raw
 * connection handle for its error messages. A SqliteTransaction sets the synchronous level, begins
 * immediately and rolls back in its destructor unless commit succeeded.
 */
#include "backend/sqlite_database.h"

#include "backend/backend_error.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace backend {

void SqliteDatabase::fail(sqlite3 *db, const char *what)
{
    // fail always throws. A null handle, as when open could not allocate one, is reported as "out
    // of memory".
    throw BackendError(BackendError::Service::Firestore, QStringLiteral("INTERNAL"),
                       QStringLiteral("The local store failed: %1: %2")
                           .arg(QLatin1String(what),
                                QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
}

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql)
    : _db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
        SqliteDatabase::fail(db, "prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(_stmt);
}

SqliteStatement &SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` is destroyed
    // when bind returns.
    if (sqlite3_bind_text(_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT)
        != SQLITE_OK)
        SqliteDatabase::fail(_db, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK)
        SqliteDatabase::fail(_db, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK)
        SqliteDatabase::fail(_db, "bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than a row or done throws. fail does not return, so step needs no value here.
    SqliteDatabase::fail(_db, "step");
}

void SqliteStatement::run()
{
    while (step()) {
    }
    // Resetting lets the same prepared statement run again.
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(_stmt);
    // Clearing sets every parameter back to NULL, so a later run that skips an index does not
    // reuse an old value.
    sqlite3_clear_bindings(_stmt);
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

QString SqliteStatement::text(int column) const
{
    // A NULL column gives a null pointer and 0 bytes, hence an empty QString. The pointer is only
    // valid until the next step or reset.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(_stmt, column));
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

// The process umask is 077 only during the open call, so a file created there is owner-only. The
// later chmod also narrows a file that already existed.
SqliteDatabase::SqliteDatabase(const QString &filePath)
{
    // The database, its WAL and its shared-memory file are created 0600.
    const mode_t previous = ::umask(077);
    const int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    ::umask(previous);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when open fails. The error is read from it first,
        // then the handle is closed before the exception leaves.
        sqlite3 *db = _db;
        try {
            fail(db, "open");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    ::chmod(QFile::encodeName(filePath).constData(), 0600);
    // A connection waits up to 5000 ms for another's lock before reporting busy.
    sqlite3_busy_timeout(_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // Deleted rows are overwritten, so that a cleared cache leaves no document in the file.
    exec("PRAGMA secure_delete=ON");
}

SqliteDatabase::~SqliteDatabase()
{
    // close_v2 defers the actual close until every statement of this connection is finalized.
    sqlite3_close_v2(_db);
}

void SqliteDatabase::exec(const char *sql)
{
    if (sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(_db, "exec");
}

qint64 SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(_db);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase &db, bool durable)
    : _db(db)
{
    // The synchronous level stays on the connection after this transaction ends.
    _db.exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    // IMMEDIATE takes the write lock at once, so a busy writer fails here rather than partway
    // through the transaction.
    _db.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    // The destructor ignores a rollback error, so it never throws.
    if (_open)
        sqlite3_exec(_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    // If COMMIT throws, _open stays true, and the destructor rolls back.
    _db.exec("COMMIT");
    _open = false;
}

} // namespace backend
