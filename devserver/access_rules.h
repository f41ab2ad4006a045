#pragma once

#include "document_types.h"
#include "query.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

class DocumentStore;

// Who a document request comes from: a signed-in login, or (tests only, as the store's emulator
// has it) the administrator that skips every rule.
struct Caller
{
    std::string uid;
    std::string email;
    // The login's address was proved to be its holder's.
    bool emailVerified = false;
    // The account that made this login for its employee; empty for a login made by sign-up.
    std::string createdBy;
    bool admin = false;
};

// The document store's security rules, in the one place they are: deny by default, and one
// rule per collection of the desk's data (the table in access_rules.cpp). A login's accounts
// are its own uid and the "mainUserId" of every `employees` record naming its e-mail address
// that is bound to it: the login was made by that owner, or its address is verified. Employee
// records are written only by the owner they name, and never for the address of a login that
// owns a `users` document; such a login (an account's own) is nobody's employee. Sub-collections
// have rules of their own where the desk has them.
//
// Queries are decided from what they ask alone, never from the documents they would find: a
// query runs when its filters prove that every document it can match is readable, and is
// refused at once otherwise (so a refusal reveals nothing and reads nothing).
//
// With `open`, every signed-in login may read and write every document, as on the store's
// emulator without rules: for the store protocol tests only, never for normal runs.
//
// Rules read the store (the caller's `users` document, its employee records, a member that a
// filter names), so call them under the database mutex when the answer must hold for a
// following read or write.
class AccessRules
{
public:
    // The uid of the login with this (normalised) e-mail address, if there is one.
    using LoginOfEmail = std::function<std::optional<std::string>(const std::string &email)>;

    AccessRules(DocumentStore &store, bool open, LoginOfEmail loginOfEmail = {});

    struct Login
    {
        Caller caller;
        std::vector<std::string> accounts;
        bool owns(const std::string &account) const;
    };
    Login login(const Caller &caller);

    // A read of `path`, whose stored state is `doc` (null when there is none).
    bool mayRead(const Login &login, const std::string &path, const StoredDocument *doc);
    // Whether the query may run, from its collection and filters alone: its filter must fix,
    // for every document it can match, the field the collection's read rule depends on, to
    // values the login may read. In account data (and a template's campaign messages),
    // "userId" is one of the login's accounts; in the employee sessions, "memberId" is a
    // member of one of them; in `employees`, "email" is the login's address or "mainUserId"
    // its uid. A term proves as an EQUAL or an IN whose every value proves, inside an AND
    // (any term proving) or an OR (every branch proving). Collection groups, `users` and
    // collections without a rule refuse every query, even one that would find nothing.
    bool mayQuery(const Login &login, const Query &query);
    // Whether the documents of a collection may be listed: no rule proves every document of a
    // collection readable, so only the open rules and the administrator list.
    bool mayList(const Login &login) const;
    // A write of `path` from `before` to `after` (either null: create or delete).
    bool mayWrite(const Login &login, const std::string &path, const Json *before,
                  const Json *after);

    // Throws PERMISSION_DENIED with the store's text.
    [[noreturn]] static void deny();

    // The document fields in `users` that only the server writes: the account's credentials
    // and its billing state.
    static const std::vector<std::string> &serverOnlyUserFields();

private:
    // `fields`, `before` and `after` are null where there is no document.
    struct Rule
    {
        std::function<bool(AccessRules &, const Login &, const std::string &id, const Json *fields)>
            read;
        std::function<bool(AccessRules &, const Login &, const std::string &id, const Json *before,
                           const Json *after)>
            write;
    };
    static const std::map<std::string, Rule> &table();
    const Rule *ruleFor(const std::string &path) const;
    bool memberReadable(const Login &login, const Json &fields, const char *key);
    // Whether `email` is the address of a login that owns a `users` document.
    bool isAccountsOwnLogin(const std::string &email);

    DocumentStore &_store;
    bool _open;
    LoginOfEmail _loginOfEmail;
};

} // namespace devserver
