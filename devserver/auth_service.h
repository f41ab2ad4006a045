#pragma once

#include "sign_in_limiter.h"
#include "token_signer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace devserver {

class Database;

// E-mail and password accounts, ID tokens and refresh tokens. Passwords are kept only as
// scrypt hashes; refresh tokens only as their SHA-256. Failures throw ApiError whose status is
// the authentication service's message code (EMAIL_EXISTS, INVALID_LOGIN_CREDENTIALS, ...).
// A refresh token lasts `refreshLifetimeSeconds` from its sign-in; a password change or a
// sign-out of all sessions moves the account's "valid since" to now, which ends every earlier
// refresh token and ID token (tokens of that same second included). Failed sign-ins are
// limited per account (SignInLimiter).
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
        // The holder proved the address theirs.
        bool emailVerified = false;
        // The uid of the account that made this login for its employee; empty after sign-up.
        std::string createdBy;
    };
    struct Session {
        Account account;
        std::string idToken;
        std::string refreshToken;
        std::int64_t expiresIn = 0;
    };
    enum class TokenCheck { Valid, Invalid, Expired };

    static constexpr std::int64_t kDefaultRefreshLifetime = 30 * 86400;

    AuthService(Database &db, std::string project, std::string secret,
                std::int64_t tokenLifetimeSeconds,
                std::int64_t refreshLifetimeSeconds = kDefaultRefreshLifetime,
                SignInLimiter::Limits limits = {});

    Session signUp(const std::string &email, const std::string &password,
                   const std::string &displayName);
    Session signIn(const std::string &email, const std::string &password);
    Account lookup(const std::string &idToken);
    Session refresh(const std::string &refreshToken);
    // Both revoke the account's earlier sessions. The password change answers a new session.
    Session changePassword(const std::string &idToken, const std::string &password);
    Account signOutEverywhere(const std::string &idToken);

    // Creates an account without a session (seeding). `createdBy`: the uid of the account
    // that makes this login for its employee, or empty. Throws like signUp.
    Account createAccount(const std::string &email, const std::string &password,
                          const std::string &displayName, const std::string &createdBy = {});
    // The uid of a valid, unexpired ID token this server issued to an existing, enabled account.
    std::optional<std::string> verifyIdToken(const std::string &idToken, TokenCheck &check);
    std::optional<Account> findByUid(const std::string &uid);
    // For a data folder from before employee records were bound to logins (once, on its first
    // start since): each login that `ownerNaming` (the owner of an employee record naming the
    // address) gives an owner stays that owner's employee, as the owner's login.
    void bindEarlierEmployees(
        const std::function<std::optional<std::string>(const std::string &email)> &ownerNaming);
    // The account of an e-mail address, in any case.
    std::optional<Account> findByEmail(const std::string &email);

private:
    std::optional<Account> findByEmail(const std::string &email, std::string *hash);
    std::optional<Account> readAccount(const char *sql, const std::string &key, std::string *hash);
    Session startSession(const Account &account);
    // Moves "valid since" to now and forgets every refresh token of the account.
    void revokeSessions(const std::string &uid, const std::string *newHash);
    std::string idTokenFor(const Account &account, std::int64_t authTime);

    Database &_db;
    std::string _project;
    TokenSigner _signer;
    std::int64_t _lifetime;
    std::int64_t _refreshLifetime;
    SignInLimiter _limiter;
    // The accounts table was just given its "created_by" column.
    bool _bindsEarlierLogins = false;
};

} // namespace devserver
