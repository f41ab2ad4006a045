/*
 * Loads the data folder's settings from a key/value meta table while it is constructed, creating
 * the table and any missing values. The project and web API key are always written back, so values
 * given on the command line persist into later runs.
 */
#include "server_settings.h"

#include "crypto.h"
#include "sqlite_db.h"

namespace devserver {

ServerSettings::ServerSettings(Database &db, const std::string &project,
                               const std::string &webApiKey)
    : _db(db)
{
    // Every read and write here runs on the writing connection under its lock.
    std::lock_guard lock(_db.mutex());
    _db.exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    // A non-empty argument wins over the stored value, while an empty one keeps the stored value.
    _project = !project.empty() ? project : read("project");
    if (_project.empty())
        _project = kDefaultProject;
    write("project", _project);
    _webApiKey = !webApiKey.empty() ? webApiKey : read("webApiKey");
    if (_webApiKey.empty())
        _webApiKey = "local-" + Crypto::randomAlphanumeric(33);
    write("webApiKey", _webApiKey);
    std::string secret = read("tokenSecret");
    if (secret.empty()) {
        // A secret is made only when none is stored, so later runs reuse the same one.
        secret = Crypto::randomHex(32);
        write("tokenSecret", secret);
    }
    _tokenSecret = secret;
    _searchParentKey = read("searchParentKey");
    if (_searchParentKey.empty()) {
        _searchParentKey = Crypto::randomHex(32);
        write("searchParentKey", _searchParentKey);
    }
}

std::string ServerSettings::read(const char *key)
{
    Statement select = _db.prepare("SELECT value FROM meta WHERE key = ?1");
    select.bind(1, key);
    return select.step() ? select.columnText(0) : std::string();
}

void ServerSettings::write(const char *key, const std::string &value)
{
    // The upsert replaces the value of an existing key in place.
    Statement upsert = _db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2)"
                                   " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key).bind(2, value).run();
}

} // namespace devserver
