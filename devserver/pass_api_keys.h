#pragma once

#include <optional>
#include <string>

namespace devserver {

class Database;

// The pass web API's keys, issued and looked up by the server alone. Each account has at most
// one key; only its SHA-256 is kept, in a table no client request can reach. The "apiKey" of a
// `users` document is the copy the desk reads, and never what a request is checked against,
// so a login that writes someone's key into its own document gains and breaks nothing.
class PassApiKeys
{
public:
    explicit PassApiKeys(Database &db);

    // A new key for `accountId`, replacing any earlier one (which stops working).
    std::string issue(const std::string &accountId);
    // The account of `key`; none for an unknown or empty key.
    std::optional<std::string> accountFor(const std::string &key);

private:
    Database &_db;
};

} // namespace devserver
