#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace devserver {

using Json = nlohmann::json;
class AuthService;
class Database;
class DocumentStore;
class PassApi;
class ServerSettings;

// The demo business of an empty data folder: an owner and an employee login, the owner's
// `users` document (pass API key, a fresh P-256 wallet key, Smart Tap collector id), templates,
// members, plans of the three types, locations, passes of every kind (created through the pass
// API's own path) and a few scans. Every password and key is generated here; the credentials
// go only to the 0600 file demo-account.json.
class DemoSeeder {
public:
    DemoSeeder(Database &db, DocumentStore &store, AuthService &auth,
               const ServerSettings &settings, PassApi &passApi);

    // False (and nothing written) when the folder already holds accounts or documents.
    bool seedIfEmpty(const std::filesystem::path &accountFile);

private:
    bool isEmpty();
    std::string addDocument(const std::string &collection, Json fields,
                            const std::string &id = {});
    static void writePrivateFile(const std::filesystem::path &path, const std::string &text);

    Database &_db;
    DocumentStore &_store;
    AuthService &_auth;
    const ServerSettings &_settings;
    PassApi &_passApi;
};

} // namespace devserver
