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
    bool admin = false;
};

// The document store's security rules, in the one place they are: deny by default, and one
// rule per collection of the desk's data (the table in access_rules.cpp). A login's accounts
// are its own uid and the "mainUserId" of every `employees` record naming its e-mail address;
// since employee records are written only by the owner they name, a record that names an owner
// is one that owner made. Sub-collections have rules of their own where the desk has them.
// With `open`, every signed-in login may read and write every document, as on the store's
// emulator without rules: for the store protocol tests only, never for normal runs.
//
// Rules read the store, so call them under the database mutex when the answer must hold for
// a following read or write.
class AccessRules
{
public:
    AccessRules(DocumentStore &store, bool open);

    struct Login
    {
        Caller caller;
        std::vector<std::string> accounts;
        bool owns(const std::string &account) const;
    };
    Login login(const Caller &caller);

    // A read of `path`, whose stored state is `doc` (null when there is none).
    bool mayRead(const Login &login, const std::string &path, const StoredDocument *doc);
    // Whether a query of `collectionId` below `parentPath` may run at all; each document it
    // matches must then be readable too. Collections without a rule, and collections below
    // documents, refuse every query, even one that would find nothing.
    bool mayQuery(const Login &login, const std::string &parentPath,
                  const std::string &collectionId, bool allDescendants) const;
    // Whether the query's own filter proves every document it can match readable, so that
    // none needs its own check: in a collection of account data (read by the account its
    // "userId" names), an AND term "userId" == one of the login's accounts; in the employee
    // sessions, an AND term "memberId" == a member the login may read.
    bool queryProvesReadable(const Login &login, const Query &query);
    // A write of `path` from `before` to `after` (either null: create or delete).
    bool mayWrite(const Login &login, const std::string &path, const Json *before,
                  const Json *after);

    // Throws PERMISSION_DENIED with the store's text.
    [[noreturn]] static void deny();

    // The document fields in `users` that only the server writes.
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

    DocumentStore &_store;
    bool _open;
};

} // namespace devserver
