#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

// One prepared statement; values are always bound, never pasted into the SQL text.
// Not thread-safe: use it under the owning Database's mutex.
class Statement {
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept;

    // Parameters are numbered from 1, as in SQLite.
    Statement &bind(int index, std::string_view text);
    Statement &bindBlob(int index, std::string_view bytes);
    Statement &bind(int index, std::int64_t value);
    Statement &bindNull(int index);

    // Advances to the next row; false when the statement is done. Throws on an SQLite error.
    bool step();
    void run();
    void reset();

    std::int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3 *_db;
    sqlite3_stmt *_stmt = nullptr;
};

// The server's one SQLite connection (WAL, synchronous FULL: a commit that returned survives a
// kill of the process at any later moment). All access is serialised by mutex(); the services
// hold it for the whole of each operation.
class Database {
public:
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const char *sql);
    Statement prepare(std::string_view sql);
    std::recursive_mutex &mutex() { return _mutex; }

private:
    sqlite3 *_db = nullptr;
    std::recursive_mutex _mutex;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless commit() ran.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &_db;
    bool _done = false;
};

} // namespace devserver
