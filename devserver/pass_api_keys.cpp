/*
 * Keeps the pass API's keys as SHA-256 digests in the pass_api_keys table, with at most one row
 * per account. issue replaces an account's key, and accountFor maps a presented key back to its
 * account. Each holds the database mutex while its statements run.
 */
#include "pass_api_keys.h"

#include "crypto.h"
#include "sqlite_db.h"

namespace devserver {

PassApiKeys::PassApiKeys(Database &db)
    : _db(db)
{
    std::lock_guard lock(_db.mutex());
    _db.exec("CREATE TABLE IF NOT EXISTS pass_api_keys("
             " key_hash BLOB PRIMARY KEY,"
             " account TEXT NOT NULL UNIQUE);");
}

std::string PassApiKeys::issue(const std::string &accountId)
{
    const std::string key = "kv_" + Crypto::randomAlphanumeric(40);
    std::lock_guard lock(_db.mutex());
    Transaction transaction(_db);
    // The old row goes first, inside the same transaction as the insert, because account is UNIQUE
    // and the insert would fail while it remained.
    Statement drop = _db.prepare("DELETE FROM pass_api_keys WHERE account = ?1");
    drop.bind(1, accountId).run();
    Statement insert = _db.prepare("INSERT INTO pass_api_keys(key_hash, account) VALUES(?1, ?2)");
    insert.bindBlob(1, Crypto::sha256(key)).bind(2, accountId).run();
    transaction.commit();
    return key;
}

std::optional<std::string> PassApiKeys::accountFor(const std::string &key)
{
    // An empty key answers none without touching the database.
    if (key.empty())
        return std::nullopt;
    std::lock_guard lock(_db.mutex());
    Statement select = _db.prepare("SELECT account FROM pass_api_keys WHERE key_hash = ?1");
    select.bindBlob(1, Crypto::sha256(key));
    if (!select.step())
        return std::nullopt;
    return select.columnText(0);
}

} // namespace devserver
