#include "sqlite_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace devserver {

namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql) : _db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_stmt, nullptr)
        != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(_stmt);
}

Statement::Statement(Statement &&other) noexcept : _db(other._db), _stmt(other._stmt)
{
    other._stmt = nullptr;
}

Statement &Statement::bind(int index, std::string_view text)
{
    if (sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

Statement &Statement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT)
        != SQLITE_OK)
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
    fail(_db, "step");
}

void Statement::run()
{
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
    const void *data = sqlite3_column_blob(_stmt, index);
    int size = sqlite3_column_bytes(_stmt, index);
    return data ? std::string(static_cast<const char *>(data), static_cast<std::size_t>(size))
                : std::string();
}

bool Statement::columnIsNull(int index) const
{
    return sqlite3_column_type(_stmt, index) == SQLITE_NULL;
}

Database::Database(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(_db, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

Database::~Database()
{
    sqlite3_close_v2(_db);
}

void Database::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("SQL failed: ") + message);
    }
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(_db, sql);
}

Transaction::Transaction(Database &db) : _db(db)
{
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
    _db.exec("COMMIT");
    _done = true;
}

} // namespace devserver
