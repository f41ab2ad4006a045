#include "access_rules.h"

#include "api_error.h"
#include "document_store.h"
#include "resource_names.h"
#include "value_codec.h"
#include "value_order.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

// The text of a string field, or none.
std::optional<std::string> textOf(const Json *fields, const char *key)
{
    if (!fields)
        return std::nullopt;
    auto it = fields->find(key);
    if (it == fields->end() || ValueCodec::kindOf(*it) != ValueCodec::Kind::String)
        return std::nullopt;
    return it->begin().value().get<std::string>();
}

const Json *fieldOf(const Json *fields, const std::string &key)
{
    if (!fields)
        return nullptr;
    auto it = fields->find(key);
    return it == fields->end() ? nullptr : &*it;
}

bool sameField(const Json *before, const Json *after, const std::string &key)
{
    const Json *a = fieldOf(before, key);
    const Json *b = fieldOf(after, key);
    return a == b || (a && b && *a == *b);
}

// A document that belongs to the account named by its "userId" (the desk's members, passes,
// templates, locations, plans and scan events).
bool ownedByField(const AccessRules::Login &login, const Json *fields)
{
    auto owner = textOf(fields, "userId");
    return owner && login.owns(*owner);
}

} // namespace

bool AccessRules::Login::owns(const std::string &account) const
{
    return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

const std::vector<std::string> &AccessRules::serverOnlyUserFields()
{
    static const std::vector<std::string> fields = {"apiKey",       "privateKey", "smartTap",
                                                    "isSubscribed", "passCount",  "searchKey"};
    return fields;
}

const std::map<std::string, AccessRules::Rule> &AccessRules::table()
{
    // Missing documents of account data may be asked for (the answer is NOT_FOUND): their ids
    // are random, and the answer tells nothing about anyone's data.
    static const Rule ownedByUserId{
        [](AccessRules &, const Login &login, const std::string &, const Json *fields) {
            return !fields || ownedByField(login, fields);
        },
        [](AccessRules &, const Login &login, const std::string &, const Json *before,
           const Json *after) {
            return (!before || ownedByField(login, before)) &&
                   (!after || ownedByField(login, after));
        }};
    static const std::map<std::string, Rule> rules = {
        // One per account, id = the owner's uid. The credentials come from the server. A
        // missing one may be asked for, as in account data: the answer holds nothing.
        {"users",
         {[](AccessRules &, const Login &login, const std::string &id, const Json *fields) {
              return !fields || login.owns(id);
          },
          [](AccessRules &, const Login &login, const std::string &id, const Json *before,
             const Json *after) {
              if (!login.owns(id))
                  return false;
              const auto &locked = serverOnlyUserFields();
              return std::all_of(locked.begin(), locked.end(), [&](const std::string &key) {
                  return sameField(before, after, key);
              });
          }}},
        // Written only by the owner a record names, and never for an account's own login; read
        // by that owner and by the login whose e-mail address it holds (the desk finds its
        // owner by that query).
        {"employees",
         {[](AccessRules &, const Login &login, const std::string &, const Json *fields) {
              return !fields || textOf(fields, "mainUserId") == login.caller.uid ||
                     (!login.caller.email.empty() && textOf(fields, "email") == login.caller.email);
          },
          [](AccessRules &rules, const Login &login, const std::string &, const Json *before,
             const Json *after) {
              if (before && textOf(before, "mainUserId") != login.caller.uid)
                  return false;
              if (!after)
                  return true;
              const auto email = textOf(after, "email");
              return textOf(after, "mainUserId") == login.caller.uid &&
                     !(email && rules.isAccountsOwnLogin(*email));
          }}},
        {"members", ownedByUserId},
        {"passes", ownedByUserId},
        {"templates", ownedByUserId},
        {"locations", ownedByUserId},
        {"membership_plans", ownedByUserId},
        {"scan_events", ownedByUserId},
        // Campaign messages the pass API recorded under a template: the account reads them,
        // only the server writes them.
        {"templates/notifications",
         {[](AccessRules &, const Login &login, const std::string &, const Json *fields) {
              return !fields || ownedByField(login, fields);
          },
          [](AccessRules &, const Login &, const std::string &, const Json *, const Json *) {
              return false;
          }}},
        // A session belongs to the account of the employee member it names.
        {"employee_sessions",
         {[](AccessRules &rules, const Login &login, const std::string &, const Json *fields) {
              return !fields || rules.memberReadable(login, *fields, "memberId");
          },
          [](AccessRules &rules, const Login &login, const std::string &, const Json *before,
             const Json *after) {
              return (!before || rules.memberReadable(login, *before, "memberId")) &&
                     (!after || rules.memberReadable(login, *after, "memberId"));
          }}},
    };
    return rules;
}

AccessRules::AccessRules(DocumentStore &store, bool open, LoginOfEmail loginOfEmail)
    : _store(store)
    , _open(open)
    , _loginOfEmail(std::move(loginOfEmail))
{}

void AccessRules::deny()
{
    throw ApiError::permissionDenied("Missing or insufficient permissions.");
}

AccessRules::Login AccessRules::login(const Caller &caller)
{
    Login login;
    login.caller = caller;
    if (caller.admin || _open)
        return login;
    login.accounts.push_back(caller.uid);
    // An account's own login is nobody's employee, whatever records name its address.
    if (caller.email.empty() || _store.get("users/" + caller.uid))
        return login;
    auto key = ValueOrder::equalityKey(Json{{"stringValue", caller.email}});
    for (const StoredDocument &record : _store.findEqual("employees", {{"email", *key}})) {
        auto owner = textOf(&record.fields, "mainUserId");
        // Bound to this login: its owner made it, or its holder proved the address theirs
        // (anyone may sign up with an address an owner registered).
        const bool bound = owner && (caller.emailVerified || caller.createdBy == *owner);
        if (bound && !owner->empty() && !login.owns(*owner))
            login.accounts.push_back(*owner);
    }
    return login;
}

const AccessRules::Rule *AccessRules::ruleFor(const std::string &path) const
{
    // Deny by default: a collection without a rule. Sub-collections are named by the
    // collection of their parent and their own ("templates/notifications").
    const std::vector<std::string> segments = ResourceNames::splitPath(path);
    std::string key;
    if (segments.size() == 2)
        key = segments[0];
    else if (segments.size() == 4)
        key = segments[0] + "/" + segments[2];
    auto it = key.empty() ? table().end() : table().find(key);
    return it == table().end() ? nullptr : &it->second;
}

bool AccessRules::mayRead(const Login &login, const std::string &path, const StoredDocument *doc)
{
    if (login.caller.admin || _open)
        return true;
    const Rule *rule = ruleFor(path);
    return rule &&
           rule->read(*this, login, ResourceNames::lastSegment(path), doc ? &doc->fields : nullptr);
}

bool AccessRules::mayList(const Login &login) const
{
    return login.caller.admin || _open;
}

namespace {

using ValueProof = std::function<bool(const Json &canonical)>;

std::optional<std::string> textValue(const Json &canonical)
{
    if (ValueCodec::kindOf(canonical) != ValueCodec::Kind::String)
        return std::nullopt;
    return canonical.begin().value().get<std::string>();
}

// Whether `filter` fixes `field` of every document it matches to values `proves` holds for.
bool fixes(const Filter &filter, const std::string &field, const ValueProof &proves)
{
    switch (filter.kind) {
    case Filter::Kind::Composite: {
        auto branch = [&](const Filter &child) { return fixes(child, field, proves); };
        if (filter.op == "AND")
            return std::any_of(filter.filters.begin(), filter.filters.end(), branch);
        return !filter.filters.empty() &&
               std::all_of(filter.filters.begin(), filter.filters.end(), branch);
    }
    case Filter::Kind::Field:
        if (filter.field.canonical() != field)
            return false;
        if (filter.op == "EQUAL")
            return proves(filter.value);
        if (filter.op == "IN") {
            const Json values = filter.value.begin().value().value("values", Json::array());
            return std::all_of(values.begin(), values.end(), proves);
        }
        return false;
    case Filter::Kind::Unary:
        return false;
    }
    return false;
}

} // namespace

bool AccessRules::mayQuery(const Login &login, const Query &query)
{
    if (login.caller.admin || _open)
        return true;
    if (query.allDescendants || !query.where)
        return false;
    const Filter &where = *query.where;
    auto ownedAccount = [&](const Json &value) {
        const auto account = textValue(value);
        return account && login.owns(*account);
    };
    if (!query.parentPath.empty()) {
        // A template's campaign messages, by the account that owns them.
        const std::vector<std::string> parent = ResourceNames::splitPath(query.parentPath);
        return parent.size() == 2 && parent[0] == "templates" &&
               query.collectionId == "notifications" && fixes(where, "userId", ownedAccount);
    }
    static const std::vector<std::string> accountData = {
        "members", "passes", "templates", "locations", "membership_plans", "scan_events"};
    const std::string &collection = query.collectionId;
    if (std::find(accountData.begin(), accountData.end(), collection) != accountData.end())
        return fixes(where, "userId", ownedAccount);
    if (collection == "employee_sessions")
        return fixes(where, "memberId", [&](const Json &value) {
            return memberReadable(login, Json{{"memberId", value}}, "memberId");
        });
    if (collection == "employees") {
        const std::string &email = login.caller.email;
        return fixes(where, "email",
                     [&](const Json &value) {
                         return !email.empty() && textValue(value) == email;
                     }) ||
               fixes(where, "mainUserId",
                     [&](const Json &value) { return textValue(value) == login.caller.uid; });
    }
    return false;
}

bool AccessRules::mayWrite(const Login &login, const std::string &path, const Json *before,
                           const Json *after)
{
    if (login.caller.admin || _open)
        return true;
    const Rule *rule = ruleFor(path);
    return rule && rule->write(*this, login, ResourceNames::lastSegment(path), before, after);
}

bool AccessRules::memberReadable(const Login &login, const Json &fields, const char *key)
{
    auto memberId = textOf(&fields, key);
    if (!memberId || !ResourceNames::isValidId(*memberId))
        return false;
    auto member = _store.get("members/" + *memberId);
    return member && ownedByField(login, &member->fields);
}

bool AccessRules::isAccountsOwnLogin(const std::string &email)
{
    if (!_loginOfEmail)
        return false;
    std::string normalised = email;
    std::transform(normalised.begin(), normalised.end(), normalised.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto uid = _loginOfEmail(normalised);
    return uid && _store.get("users/" + *uid).has_value();
}

} // namespace devserver
