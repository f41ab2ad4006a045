#pragma once

#include "token_signer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

class Database;

// E-mail and password accounts, ID tokens and refresh tokens. Passwords are kept only as
// scrypt hashes; refresh tokens only as their SHA-256. Failures throw ApiError whose status is
// the authentication service's message code (EMAIL_EXISTS, INVALID_LOGIN_CREDENTIALS, ...).
class AuthService {
public:
    struct Account {
        std::string uid;
        std::string email;
        std::string displayName;
        std::int64_t createdAtMillis = 0;
        std::int64_t lastLoginAtMillis = 0;
        std::int64_t passwordUpdatedAtMillis = 0;
        std::int64_t validSinceSeconds = 0;
        bool disabled = false;
    };
    struct Session {
        Account account;
        std::string idToken;
        std::string refreshToken;
        std::int64_t expiresIn = 0;
    };
    enum class TokenCheck { Valid, Invalid, Expired };

    AuthService(Database &db, std::string project, std::string secret,
                std::int64_t tokenLifetimeSeconds);

    Session signUp(const std::string &email, const std::string &password,
                   const std::string &displayName);
    Session signIn(const std::string &email, const std::string &password);
    Account lookup(const std::string &idToken);
    Session refresh(const std::string &refreshToken);

    // Creates an account without a session (seeding). Throws like signUp.
    Account createAccount(const std::string &email, const std::string &password,
                          const std::string &displayName);
    // The uid of a valid, unexpired ID token this server issued to an existing, enabled account.
    std::optional<std::string> verifyIdToken(const std::string &idToken, TokenCheck &check);
    std::optional<Account> findByUid(const std::string &uid);

private:
    std::optional<Account> findByEmail(const std::string &email, std::string *hash);
    std::optional<Account> readAccount(const char *sql, const std::string &key, std::string *hash);
    Session startSession(const Account &account);
    std::string idTokenFor(const Account &account, std::int64_t authTime);

    Database &_db;
    std::string _project;
    TokenSigner _signer;
    std::int64_t _lifetime;
};

} // namespace devserver
