#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

// One prepared statement; values are always bound, never pasted into the SQL text.
// Not thread-safe: use it on the thread that prepared it, within the lock or read scope it was
// prepared under (Database::prepare).
class Statement
{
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
    // The column's bytes without a copy, valid until the next step() or reset().
    std::string_view columnBlob(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3 *_db;
    sqlite3_stmt *_stmt = nullptr;
};

// The exclusive lock of a Database's writing connection: recursive, and it knows whether the
// calling thread holds it.
class WriterLock
{
public:
    void lock();
    void unlock();
    bool heldHere() const { return _owner.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex _mutex;
    int _depth = 0;
    std::atomic<std::thread::id> _owner{};
};

// The server's SQLite database (WAL, synchronous FULL: a commit that returned survives a kill
// of the process at any later moment), through one writing connection and a pool of reading
// ones. Whoever holds mutex() uses the writing connection, alone: every write and every
// read-then-write step runs under it, as one step. A ReadScope instead gives its thread a
// reading connection with one snapshot of the last commit, so that reads run in parallel with
// each other and with the writer. prepare() and exec() take the connection of the calling
// thread: the writing one under mutex(), else the thread's read scope's, else the writing one
// (for set-up before the server runs).
class Database
{
public:
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const char *sql);
    Statement prepare(std::string_view sql);
    WriterLock &mutex() { return _writer; }

    // Reads on a reading connection, from one snapshot, for the scope's life; within mutex(),
    // or within another scope of the same thread, it changes nothing. Not movable.
    class ReadScope
    {
    public:
        explicit ReadScope(Database &db);
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;

    private:
        Database &_db;
        sqlite3 *_reader = nullptr; // taken from the pool by this scope, else null
        const Database *_outerDb = nullptr;
        sqlite3 *_outerReader = nullptr;
    };

private:
    sqlite3 *connection() const;
    sqlite3 *openConnection(bool reading) const;
    sqlite3 *takeReader();
    void giveBack(sqlite3 *reader);

    std::string _path;
    sqlite3 *_db = nullptr;
    WriterLock _writer;
    std::mutex _poolMutex;
    std::vector<sqlite3 *> _readers; // idle reading connections
};

// Holds the database's mutex() and BEGIN IMMEDIATE on construction; rolls back on destruction
// unless commit() ran.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &_db;
    std::lock_guard<WriterLock> _lock;
    bool _done = false;
};

} // namespace devserver
