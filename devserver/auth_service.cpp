/*
 * Keeps e-mail and password accounts and refresh tokens in two SQLite tables, and issues signed ID
 * tokens for them. Sign-up and sign-in both end in startSession, which signs an ID token through
 * idTokenFor and stores only the SHA-256 of a fresh refresh token. refresh finds that hash and
 * signs a new ID token while keeping the same refresh token. A password change or a sign-out
 * everywhere raises the account's valid_since and negates its refresh tokens' created_at, which
 * verifyIdToken and refresh then reject. Database work runs under the database mutex or a
 * ReadScope, and the slow password hashing runs outside them.
 */
#include "auth_service.h"

#include "api_error.h"
#include "crypto.h"
#include "password_hasher.h"
#include "sqlite_db.h"
#include "timestamp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace devserver {

namespace {

// The message code serves as both the error's status and its message, always with HTTP 400.
ApiError authError(const std::string &code)
{
    return ApiError(code, code, 400);
}

std::string normalizedEmail(const std::string &email)
{
    std::string out = email;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool plausibleEmail(const std::string &email)
{
    std::size_t at = email.find('@');
    if (email.size() > 254 || at == std::string::npos || at == 0
        || email.find('@', at + 1) != std::string::npos)
        return false;
    std::size_t dot = email.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= email.size())
        return false;
    return std::none_of(email.begin(), email.end(),
                        [](unsigned char c) { return std::isspace(c) || c < 0x20; });
}

} // namespace

// The accounts table is keyed by uid and keeps email unique. The refresh_tokens table is keyed by
// the token's hash.
AuthService::AuthService(Database &db, std::string project, std::string secret,
                         std::int64_t tokenLifetimeSeconds, std::int64_t refreshLifetimeSeconds,
                         SignInLimiter::Limits limits)
    : _db(db), _project(std::move(project)), _signer(std::move(secret)),
      _lifetime(tokenLifetimeSeconds), _refreshLifetime(refreshLifetimeSeconds), _limiter(limits)
{
    std::lock_guard lock(_db.mutex());
    _db.exec("CREATE TABLE IF NOT EXISTS accounts("
             " uid TEXT PRIMARY KEY,"
             " email TEXT NOT NULL UNIQUE,"
             " password_hash TEXT NOT NULL,"
             " display_name TEXT NOT NULL DEFAULT '',"
             " created_at INTEGER NOT NULL,"
             " last_login_at INTEGER NOT NULL,"
             " password_updated_at INTEGER NOT NULL,"
             " valid_since INTEGER NOT NULL,"
             " disabled INTEGER NOT NULL DEFAULT 0,"
             " email_verified INTEGER NOT NULL DEFAULT 0,"
             " created_by TEXT NOT NULL DEFAULT '');"
             "CREATE TABLE IF NOT EXISTS refresh_tokens("
             " token_hash BLOB PRIMARY KEY,"
             " uid TEXT NOT NULL,"
             " created_at INTEGER NOT NULL);");
    // Data folders made before logins could be verified or made by an owner.
    for (const auto &[column, declaration] :
         {std::pair{"email_verified", "INTEGER NOT NULL DEFAULT 0"},
          std::pair{"created_by", "TEXT NOT NULL DEFAULT ''"}}) {
        Statement present =
            _db.prepare("SELECT 1 FROM pragma_table_info('accounts') WHERE name = ?1");
        present.bind(1, std::string(column));
        if (!present.step()) {
            _db.exec(("ALTER TABLE accounts ADD COLUMN " + std::string(column) + " " + declaration)
                         .c_str());
            // The flag is set only when created_by had to be added now. A fresh folder gets that
            // column from CREATE TABLE, so the flag stays false.
            _bindsEarlierLogins = _bindsEarlierLogins || std::string(column) == "created_by";
        }
    }
}

void AuthService::bindEarlierEmployees(
    const std::function<std::optional<std::string>(const std::string &email)> &ownerNaming)
{
    // The flag is cleared before any work is done, so only the first call after the column was
    // added binds anything.
    if (!_bindsEarlierLogins)
        return;
    _bindsEarlierLogins = false;
    std::lock_guard lock(_db.mutex());
    std::vector<std::pair<std::string, std::string>> bound;
    Statement select = _db.prepare("SELECT uid, email FROM accounts");
    while (select.step()) {
        // Pairs are gathered while the SELECT steps and written afterwards in one transaction. An
        // owner that names its own login is skipped.
        if (auto owner = ownerNaming(select.columnText(1)); owner && *owner != select.columnText(0))
            bound.emplace_back(select.columnText(0), *owner);
    }
    Transaction transaction(_db);
    for (const auto &[uid, owner] : bound) {
        Statement update = _db.prepare("UPDATE accounts SET created_by = ?2 WHERE uid = ?1");
        update.bind(1, uid).bind(2, owner).run();
    }
    transaction.commit();
}

AuthService::Account AuthService::createAccount(const std::string &emailIn,
                                                const std::string &password,
                                                const std::string &displayName,
                                                const std::string &createdBy)
{
    // The checks run in this order, so an empty address answers MISSING_EMAIL rather than
    // INVALID_EMAIL. The length rule counts bytes.
    if (emailIn.empty())
        throw authError("MISSING_EMAIL");
    if (!plausibleEmail(emailIn))
        throw authError("INVALID_EMAIL");
    if (password.empty())
        throw authError("MISSING_PASSWORD");
    if (password.size() < 6)
        throw ApiError("WEAK_PASSWORD",
                       "WEAK_PASSWORD : Password should be at least 6 characters", 400);
    const std::string email = normalizedEmail(emailIn);
    std::string hash = PasswordHasher::hash(password); // slow: outside the lock
    // Holding the lock across the EMAIL_EXISTS lookup and the insert keeps two sign-ups of one
    // address from both passing the check.
    std::lock_guard lock(_db.mutex());
    if (findByEmail(email, nullptr))
        throw authError("EMAIL_EXISTS");
    Account account;
    account.uid = Crypto::randomAlphanumeric(28);
    account.email = email;
    account.displayName = displayName;
    account.createdAtMillis = Timestamp::nowMillis();
    account.lastLoginAtMillis = account.createdAtMillis;
    account.passwordUpdatedAtMillis = account.createdAtMillis;
    // With validSince set to the creation second, tokens issued from now on pass the iat check.
    // For example, a creation time of 12500 ms gives 12.
    account.validSinceSeconds = account.createdAtMillis / 1000;
    account.createdBy = createdBy;
    Statement insert = _db.prepare(
        "INSERT INTO accounts(uid, email, password_hash, display_name, created_at, last_login_at,"
        " password_updated_at, valid_since, created_by) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9)");
    insert.bind(1, account.uid)
        .bind(2, account.email)
        .bind(3, hash)
        .bind(4, account.displayName)
        .bind(5, account.createdAtMillis)
        .bind(6, account.lastLoginAtMillis)
        .bind(7, account.passwordUpdatedAtMillis)
        .bind(8, account.validSinceSeconds)
        .bind(9, account.createdBy)
        .run();
    return account;
}

AuthService::Session AuthService::signUp(const std::string &email, const std::string &password,
                                         const std::string &displayName)
{
    return startSession(createAccount(email, password, displayName));
}

AuthService::Session AuthService::signIn(const std::string &emailIn, const std::string &password)
{
    // Unlike createAccount, an empty address answers INVALID_EMAIL here.
    if (emailIn.empty() || !plausibleEmail(emailIn))
        throw authError("INVALID_EMAIL");
    if (password.empty())
        throw authError("MISSING_PASSWORD");
    const std::string email = normalizedEmail(emailIn);
    // begin reserves a try for the normalized address. A refusal throws before any hashing is
    // done.
    if (!_limiter.begin(email, SignInLimiter::Clock::now()))
        throw ApiError("TOO_MANY_ATTEMPTS_TRY_LATER",
                       "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily"
                       " disabled due to many failed login attempts. Try again later.",
                       400);
    // The reserved try ends as a failure unless the password is found right.
    struct Try
    {
        SignInLimiter &limiter;
        const std::string &email;
        bool succeeded = false;
        // The destructor reports the try on every way out, thrown ApiErrors included, so a
        // reserved try is always finished.
        ~Try() { limiter.finish(email, succeeded, SignInLimiter::Clock::now()); }
    } attempt{_limiter, email};
    std::string hash;
    std::optional<Account> account;
    {
        std::lock_guard lock(_db.mutex());
        account = findByEmail(email, &hash);
    }
    // An unknown address costs the same hashing time as a wrong password, and both answer the
    // same code, so that sign-in does not reveal which addresses have accounts.
    static const std::string decoy = PasswordHasher::hash(Crypto::randomHex(16));
    // verify runs before the `account` test, so it runs even for an unknown address. A correct
    // password on a disabled account counts as a success for the limiter and then answers
    // USER_DISABLED.
    attempt.succeeded = PasswordHasher::verify(password, account ? hash : decoy) && account;
    if (!attempt.succeeded)
        throw authError("INVALID_LOGIN_CREDENTIALS");
    if (account->disabled)
        throw authError("USER_DISABLED");
    {
        std::lock_guard lock(_db.mutex());
        account->lastLoginAtMillis = Timestamp::nowMillis();
        Statement update = _db.prepare("UPDATE accounts SET last_login_at = ?2 WHERE uid = ?1");
        update.bind(1, account->uid).bind(2, account->lastLoginAtMillis).run();
    }
    return startSession(*account);
}

AuthService::Account AuthService::lookup(const std::string &idToken)
{
    TokenCheck check;
    auto uid = verifyIdToken(idToken, check);
    // Expired is set only after the signature and claims have passed, so a forged token never
    // answers TOKEN_EXPIRED.
    if (check == TokenCheck::Expired)
        throw authError("TOKEN_EXPIRED");
    if (!uid)
        throw authError("INVALID_ID_TOKEN");
    auto account = findByUid(*uid);
    if (!account)
        throw authError("USER_NOT_FOUND");
    return *account;
}

AuthService::Session AuthService::refresh(const std::string &refreshToken)
{
    if (refreshToken.empty())
        throw authError("MISSING_REFRESH_TOKEN");
    std::string uid;
    std::int64_t createdAt = 0;
    {
        std::lock_guard lock(_db.mutex());
        Statement select =
            _db.prepare("SELECT uid, created_at FROM refresh_tokens WHERE token_hash = ?1");
        // Only the token's SHA-256 is stored, so the lookup hashes the presented token.
        select.bindBlob(1, Crypto::sha256(refreshToken));
        if (!select.step())
            throw authError("INVALID_REFRESH_TOKEN");
        uid = select.columnText(0);
        createdAt = select.columnInt(1);
    }
    auto account = findByUid(uid);
    if (!account)
        throw authError("USER_NOT_FOUND");
    if (account->disabled)
        throw authError("USER_DISABLED");
    // Revoked (by a password change or a sign-out everywhere, which negate the time), or too
    // old.
    if (createdAt < 0)
        throw authError("TOKEN_EXPIRED");
    // Age is compared in whole seconds. With a 2592000-second lifetime, a token created at 1000 s
    // expires once now reaches 2593000 s.
    if (Timestamp::nowMillis() / 1000 - std::abs(createdAt) / 1000 >= _refreshLifetime)
        throw authError("TOKEN_EXPIRED");
    Session session;
    session.account = *account;
    // The token's auth_time stays the account's last sign-in, and the refresh token is answered
    // unchanged.
    session.idToken = idTokenFor(*account, account->lastLoginAtMillis / 1000);
    session.refreshToken = refreshToken;
    session.expiresIn = _lifetime;
    return session;
}

std::optional<std::string> AuthService::verifyIdToken(const std::string &idToken,
                                                      TokenCheck &check)
{
    // Every early return below reports Invalid, except the expiry case.
    check = TokenCheck::Invalid;
    auto claims = _signer.verify(idToken);
    if (!claims)
        return std::nullopt;
    const Json &c = *claims;
    if (!c.contains("sub") || !c["sub"].is_string() || !c.contains("exp")
        || !c["exp"].is_number_integer() || c.value("aud", Json()) != _project
        || c.value("iss", Json()) != "https://securetoken.google.com/" + _project)
        return std::nullopt;
    // exp is in seconds and is compared in milliseconds. With exp=100, the token fails from
    // now=100000 ms. Expiry is tested before the account is read, so an expired token answers
    // Expired even when its account is gone.
    if (c["exp"].get<std::int64_t>() * 1000 <= Timestamp::nowMillis()) {
        check = TokenCheck::Expired;
        return std::nullopt;
    }
    std::string uid = c["sub"].get<std::string>();
    auto account = findByUid(uid);
    if (!account || account->disabled)
        return std::nullopt;
    // Tokens issued before the account's "valid since" were revoked.
    if (!c.contains("iat") || !c["iat"].is_number_integer()
        || c["iat"].get<std::int64_t>() < account->validSinceSeconds)
        return std::nullopt;
    check = TokenCheck::Valid;
    return uid;
}

AuthService::Session AuthService::changePassword(const std::string &idToken,
                                                 const std::string &password)
{
    // The token is checked first, so a bad token fails before the password. An empty password
    // answers WEAK_PASSWORD.
    Account account = lookup(idToken);
    if (password.size() < 6)
        throw ApiError("WEAK_PASSWORD",
                       "WEAK_PASSWORD : Password should be at least 6 characters", 400);
    const std::string hash = PasswordHasher::hash(password); // slow: outside the lock
    revokeSessions(account.uid, &hash);
    // The account is read again to get the raised valid_since, so that the new ID token is dated
    // no earlier than it.
    return startSession(*findByUid(account.uid));
}

AuthService::Account AuthService::signOutEverywhere(const std::string &idToken)
{
    Account account = lookup(idToken);
    revokeSessions(account.uid, nullptr);
    return account;
}

void AuthService::revokeSessions(const std::string &uid, const std::string *newHash)
{
    const std::int64_t now = Timestamp::nowMillis();
    std::lock_guard lock(_db.mutex());
    // The transaction makes the new valid_since, the new hash and the token revocation land
    // together.
    Transaction transaction(_db);
    // ID tokens carry their issue time in whole seconds, so "valid since" is the next whole
    // second: every token issued before now, in this second too, is then older than it, and
    // tokens issued from now on are dated no earlier than it (idTokenFor).
    Statement update = _db.prepare("UPDATE accounts SET valid_since = ?2 WHERE uid = ?1");
    // For example, now=12345 ms sets valid_since to 13. A token with iat 12 is rejected, and
    // idTokenFor dates the next one max(12, 13) = 13.
    update.bind(1, uid).bind(2, now / 1000 + 1).run();
    if (newHash) {
        Statement password = _db.prepare(
            "UPDATE accounts SET password_hash = ?2, password_updated_at = ?3 WHERE uid = ?1");
        password.bind(1, uid).bind(2, *newHash).bind(3, now).run();
    }
    // Kept, with their time negated (before any "valid since"), to answer TOKEN_EXPIRED.
    Statement revoke = _db.prepare(
        "UPDATE refresh_tokens SET created_at = -ABS(created_at) WHERE uid = ?1");
    revoke.bind(1, uid).run();
    transaction.commit();
}

std::optional<AuthService::Account> AuthService::findByUid(const std::string &uid)
{
    Database::ReadScope scope(_db);
    return readAccount(
        "SELECT uid, email, display_name, created_at, last_login_at,"
        " password_updated_at, valid_since, disabled, password_hash, email_verified, created_by"
        " FROM accounts WHERE uid = ?1",
        uid, nullptr);
}

std::optional<AuthService::Account> AuthService::findByEmail(const std::string &email)
{
    Database::ReadScope scope(_db);
    // Normalizes the address, so any case finds the account.
    return findByEmail(normalizedEmail(email), nullptr);
}

// The caller must hold the lock and pass a normalized address. `hash`, when given, receives the
// stored password hash.
std::optional<AuthService::Account> AuthService::findByEmail(const std::string &email,
                                                             std::string *hash)
{
    return readAccount(
        "SELECT uid, email, display_name, created_at, last_login_at,"
        " password_updated_at, valid_since, disabled, password_hash, email_verified, created_by"
        " FROM accounts WHERE email = ?1",
        email, hash);
}

// The column indexes below must match the order in both SELECTs. Only the first row is read, since
// uid and email are each unique.
std::optional<AuthService::Account> AuthService::readAccount(const char *sql,
                                                             const std::string &key,
                                                             std::string *hash)
{
    Statement select = _db.prepare(sql);
    select.bind(1, key);
    if (!select.step())
        return std::nullopt;
    Account a;
    a.uid = select.columnText(0);
    a.email = select.columnText(1);
    a.displayName = select.columnText(2);
    a.createdAtMillis = select.columnInt(3);
    a.lastLoginAtMillis = select.columnInt(4);
    a.passwordUpdatedAtMillis = select.columnInt(5);
    a.validSinceSeconds = select.columnInt(6);
    a.disabled = select.columnInt(7) != 0;
    a.emailVerified = select.columnInt(9) != 0;
    a.createdBy = select.columnText(10);
    // The hash is copied only for sign-in, so other callers never carry it.
    if (hash)
        *hash = select.columnText(8);
    return a;
}

AuthService::Session AuthService::startSession(const Account &account)
{
    Session session;
    session.account = account;
    session.idToken = idTokenFor(account, Timestamp::nowMillis() / 1000);
    session.refreshToken = Crypto::base64Encode(Crypto::randomBytes(48), true, false);
    session.expiresIn = _lifetime;
    std::lock_guard lock(_db.mutex());
    // The account's tokens that can no longer be used go when it signs in again.
    // (Revoked ones are kept while they would otherwise live, to answer TOKEN_EXPIRED.)
    Statement prune =
        _db.prepare("DELETE FROM refresh_tokens WHERE uid = ?1 AND ABS(created_at) < ?2");
    // Tokens past their lifetime are deleted, revoked or not. Revoked ones still within it stay,
    // so refresh answers TOKEN_EXPIRED rather than INVALID_REFRESH_TOKEN.
    prune.bind(1, account.uid).bind(2, Timestamp::nowMillis() - _refreshLifetime * 1000).run();
    Statement insert = _db.prepare(
        "INSERT INTO refresh_tokens(token_hash, uid, created_at) VALUES(?1, ?2, ?3)");
    insert.bindBlob(1, Crypto::sha256(session.refreshToken))
        .bind(2, account.uid)
        .bind(3, Timestamp::nowMillis())
        .run();
    return session;
}

std::string AuthService::idTokenFor(const Account &account, std::int64_t authTime)
{
    // Never dated before the account's "valid since", which may be the coming second.
    const std::int64_t now = std::max(Timestamp::nowMillis() / 1000, account.validSinceSeconds);
    // iat and exp are in seconds, and exp is iat plus the ID token lifetime. auth_time comes from
    // the caller: the current second in startSession, the last sign-in in refresh.
    Json claims = {
        {"iss", "https://securetoken.google.com/" + _project},
        {"aud", _project},
        {"auth_time", authTime},
        {"user_id", account.uid},
        {"sub", account.uid},
        {"iat", now},
        {"exp", now + _lifetime},
        {"email", account.email},
        {"email_verified", account.emailVerified},
        {"firebase",
         {{"identities", {{"email", {account.email}}}}, {"sign_in_provider", "password"}}},
    };
    return _signer.sign(claims);
}

} // namespace devserver
