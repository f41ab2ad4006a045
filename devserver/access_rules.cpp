#include "access_rules.h"

#include "api_error.h"
#include "document_store.h"
#include "resource_names.h"
#include "value_codec.h"
#include "value_order.h"

#include <algorithm>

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
    static const std::vector<std::string> fields = {"apiKey", "privateKey", "smartTap"};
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
        // One per account, id = the owner's uid. The credentials come from the server.
        {"users",
         {[](AccessRules &, const Login &login, const std::string &id, const Json *) {
              return login.owns(id);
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
        // Written only by the owner a record names; read by that owner and by the login whose
        // e-mail address it holds (the desk finds its owner by that query).
        {"employees",
         {[](AccessRules &, const Login &login, const std::string &, const Json *fields) {
              return !fields || textOf(fields, "mainUserId") == login.caller.uid ||
                     (!login.caller.email.empty() && textOf(fields, "email") == login.caller.email);
          },
          [](AccessRules &, const Login &login, const std::string &, const Json *before,
             const Json *after) {
              return (!before || textOf(before, "mainUserId") == login.caller.uid) &&
                     (!after || textOf(after, "mainUserId") == login.caller.uid);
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

AccessRules::AccessRules(DocumentStore &store, bool open)
    : _store(store)
    , _open(open)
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
    if (caller.email.empty())
        return login;
    auto key = ValueOrder::equalityKey(Json{{"stringValue", caller.email}});
    for (const StoredDocument &record : _store.findEqual("employees", {{"email", *key}})) {
        auto owner = textOf(&record.fields, "mainUserId");
        if (owner && !owner->empty() && !login.owns(*owner))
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

bool AccessRules::mayQuery(const Login &login, const std::string &parentPath,
                           const std::string &collectionId, bool) const
{
    if (login.caller.admin || _open)
        return true;
    // A collection with a rule (also as a collection group: documents of that name elsewhere
    // then fail their own check).
    if (parentPath.empty())
        return table().count(collectionId) != 0;
    const std::vector<std::string> parent = ResourceNames::splitPath(parentPath);
    return parent.size() == 2 && table().count(parent[0] + "/" + collectionId) != 0;
}

namespace {

// Whether `filter` holds, as an AND term, `field` equal to a text that `proves` holds for.
bool namesText(const Filter &filter, const char *field,
               const std::function<bool(const std::string &)> &proves)
{
    if (filter.kind == Filter::Kind::Composite) {
        if (filter.op != "AND" && filter.filters.size() != 1)
            return false;
        return std::any_of(filter.filters.begin(), filter.filters.end(),
                           [&](const Filter &child) { return namesText(child, field, proves); });
    }
    if (filter.kind != Filter::Kind::Field || filter.op != "EQUAL"
        || filter.field.canonical() != field
        || ValueCodec::kindOf(filter.value) != ValueCodec::Kind::String)
        return false;
    return proves(filter.value.begin().value().get<std::string>());
}

} // namespace

bool AccessRules::queryProvesReadable(const Login &login, const Query &query)
{
    // Only root collections whose read rule depends on one text field alone, which the filter
    // then fixes for every document it matches: account data by "userId", and the sessions of
    // a member by "memberId" (a member of one of the login's accounts).
    static const std::vector<std::string> accountData = {
        "members", "passes", "templates", "locations", "membership_plans", "scan_events"};
    if (query.allDescendants || !query.parentPath.empty() || !query.where)
        return false;
    if (query.collectionId == "employee_sessions")
        return namesText(*query.where, "memberId", [&](const std::string &memberId) {
            return memberReadable(login, Json{{"memberId", {{"stringValue", memberId}}}},
                                  "memberId");
        });
    if (std::find(accountData.begin(), accountData.end(), query.collectionId)
        == accountData.end())
        return false;
    return namesText(*query.where, "userId",
                     [&](const std::string &account) { return login.owns(account); });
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

} // namespace devserver
