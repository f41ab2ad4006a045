/*
 * Wraps SQLite. Statement owns one prepared statement and throws when a prepare, bind or step
 * fails. Database holds one writing connection guarded by a recursive WriterLock, plus a pool of
 * read-only connections, and chooses per call which one prepare and exec use. A ReadScope lends
 * its thread a pooled reader inside an open read transaction, records it in thread-local variables
 * and returns it to the pool at the end. Transaction takes the writer lock and begins immediately,
 * and it rolls back unless committed.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace devserver {

namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    // The message reads "what: SQLite's message", or "what: no database" when there is no handle.
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql)
    : _db(db)
{
    // Passing the byte length lets the SQL view lack a terminating NUL.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_stmt, nullptr) !=
        SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : _db(other._db)
    , _stmt(other._stmt)
{
    // The moved-from statement then finalizes a null statement, which SQLite treats as a no-op.
    other._stmt = nullptr;
}

Statement &Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after the
    // bind.
    if (sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

Statement &Statement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail throws, so control never runs off the end without a return.
    fail(_db, "step");
}

void Statement::run()
{
    // Steps to the end and discards any rows.
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

std::int64_t Statement::columnInt(int index) const
{
    return sqlite3_column_int64(_stmt, index);
}

std::string Statement::columnText(int index) const
{
    // The column is read as a blob so that embedded NUL bytes survive; a NULL column gives an
    // empty string.
    const void *data = sqlite3_column_blob(_stmt, index);
    int size = sqlite3_column_bytes(_stmt, index);
    return data ? std::string(static_cast<const char *>(data), static_cast<std::size_t>(size))
                : std::string();
}

std::string_view Statement::columnBlob(int index) const
{
    const void *data = sqlite3_column_blob(_stmt, index);
    const int size = sqlite3_column_bytes(_stmt, index);
    return data ? std::string_view(static_cast<const char *>(data), static_cast<std::size_t>(size))
                : std::string_view();
}

bool Statement::columnIsNull(int index) const
{
    return sqlite3_column_type(_stmt, index) == SQLITE_NULL;
}

void WriterLock::lock()
{
    _mutex.lock();
    // The owner is set only on the outermost lock and cleared on the last unlock, so heldHere
    // stays true through nested locks.
    if (_depth++ == 0)
        _owner = std::this_thread::get_id();
}

void WriterLock::unlock()
{
    if (--_depth == 0)
        _owner = std::thread::id();
    _mutex.unlock();
}

namespace {

// The read scope of the calling thread: its database and reading connection, or nulls.
thread_local const Database *tlsReadDb = nullptr;
thread_local sqlite3 *tlsReader = nullptr;

void execOn(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("SQL failed: ") + message);
    }
}

} // namespace

Database::Database(const std::string &path)
    : _path(path)
{
    // Without this, SQLite counts every allocation of every connection under one global
    // mutex, which the reading connections' threads would queue on. Only possible before
    // SQLite is first used; later it changes nothing.
    static const bool noMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)noMemoryStatus;
    _db = openConnection(false);
    // WAL lets the reading connections keep their snapshots while the writer commits.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

Database::~Database()
{
    for (sqlite3 *reader : _readers)
        sqlite3_close_v2(reader);
    sqlite3_close_v2(_db);
}

sqlite3 *Database::openConnection(bool reading) const
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(_path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + _path + ": " + message);
    }
    // An operation waits up to 10 seconds for a lock held by another connection before it fails as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    if (reading) {
        try {
            // A reading connection never writes, whatever a caller prepares on it. Its pages
            // come mapped from the file, shared by every reader, rather than copied into each
            // connection's own cache.
            execOn(db, "PRAGMA query_only=1");
            execOn(db, "PRAGMA mmap_size=1073741824");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    return db;
}

sqlite3 *Database::connection() const
{
    // Whoever holds the writer lock always uses the writing connection, so its reads see its own
    // uncommitted writes.
    if (_writer.heldHere())
        return _db;
    // Comparing tlsReadDb means a scope opened on another Database is never used for this one.
    if (tlsReadDb == this && tlsReader)
        return tlsReader;
    return _db;
}

sqlite3 *Database::takeReader()
{
    {
        std::lock_guard lock(_poolMutex);
        if (!_readers.empty()) {
            sqlite3 *reader = _readers.back();
            _readers.pop_back();
            return reader;
        }
    }
    // When the pool is empty, a new reader is opened outside the pool lock, and it joins the pool
    // on giveBack.
    return openConnection(true);
}

void Database::giveBack(sqlite3 *reader)
{
    std::lock_guard lock(_poolMutex);
    _readers.push_back(reader);
}

Database::ReadScope::ReadScope(Database &db)
    : _db(db)
    , _outerDb(tlsReadDb)
    , _outerReader(tlsReader)
{
    // When nested, or under the writer lock, no reader is taken; _reader stays null and the
    // destructor does nothing.
    if (db._writer.heldHere() || (tlsReadDb == &db && tlsReader))
        return;
    _reader = db.takeReader();
    try {
        // One snapshot for the scope: taken at its first read, kept until its end.
        execOn(_reader, "BEGIN");
    } catch (...) {
        // A reader that failed to begin is closed rather than pooled.
        sqlite3_close_v2(_reader);
        throw;
    }
    tlsReadDb = &db;
    tlsReader = _reader;
}

Database::ReadScope::~ReadScope()
{
    if (!_reader)
        return;
    // Restoring the outer values lets scopes of different Databases nest on one thread.
    tlsReadDb = _outerDb;
    tlsReader = _outerReader;
    if (sqlite3_exec(_reader, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A connection whose read transaction cannot end is not given to another scope.
        sqlite3_close_v2(_reader);
        return;
    }
    _db.giveBack(_reader);
}

void Database::exec(const char *sql)
{
    execOn(connection(), sql);
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(connection(), sql);
}

Transaction::Transaction(Database &db)
    : _db(db)
    , _lock(db.mutex())
{
    // IMMEDIATE takes SQLite's write lock at once, so a busy wait happens here rather than at the
    // first write.
    _db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!_done) {
        try {
            _db.exec("ROLLBACK");
        } catch (...) {
            // Nothing more can be done; SQLite rolls back on its own when it cannot commit.
        }
    }
}

void Transaction::commit()
{
    // If COMMIT throws, _done stays false and the destructor still tries a rollback.
    _db.exec("COMMIT");
    _done = true;
}

} // namespace devserver
