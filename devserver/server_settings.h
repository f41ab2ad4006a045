#pragma once

#include <string>

namespace devserver {

class Database;

// What belongs to one data folder across runs, kept in its database: the project id, the
// project's web API key, the secret that signs ID tokens (32 random bytes) and the parent key of
// the secured search keys (32 random bytes, never handed out). All are made on the first start;
// the key and project may be fixed from the command line.
class ServerSettings
{
public:
    ServerSettings(Database &db, const std::string &project, const std::string &webApiKey);

    const std::string &project() const { return _project; }
    const std::string &webApiKey() const { return _webApiKey; }
    const std::string &tokenSecret() const { return _tokenSecret; }
    const std::string &searchParentKey() const { return _searchParentKey; }

    static constexpr const char *kDefaultProject = "kivora-desk";

private:
    std::string read(const char *key);
    void write(const char *key, const std::string &value);

    Database &_db;
    std::string _project;
    std::string _webApiKey;
    std::string _tokenSecret;
    std::string _searchParentKey;
};

} // namespace devserver
