// The store's security rules against the seeded demo business: a stranger (a second login made
// through sign-up) tries every collection and the search and is refused everything of the
// demo account; the owner and the employee keep the data flows the desk runs; each rule of the
// table has its refusal. Queries are a table of what each login may and may not run: a refusal
// comes from the query alone, the same whether documents would match or not. The server runs
// with test faults, so "Bearer owner" can plant data the rules would refuse (as the store's
// emulator allows).
#include "devserver_harness.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <QUrl>

namespace {

// The collections the demo seed must fill. initTestCase checks that each one holds at least one
// document, and strangerIsRefusedEveryCollection_data makes one data row per entry.
const char *const kCollections[] = {
    "users",     "employees",        "members",     "passes",           "templates",
    "locations", "membership_plans", "scan_events", "employee_sessions"};

// Takes the last path segment of a document's full resource name, so a name ending in
// "/members/m1" gives "m1". If the name has no '/', rfind returns npos and npos + 1 wraps to 0, so
// the whole name comes back.
std::string idOf(const Json &document)
{
    const std::string name = document["name"];
    return name.substr(name.rfind('/') + 1);
}

// Wraps a string in the store's typed value form. Every field written and every filter value in
// this file goes through it.
Json text(const std::string &value)
{
    return Json{{"stringValue", value}};
}

// Filters of a structured query.
Json field(const std::string &path, const char *op, const Json &value)
{
    // The op string is passed through unchecked. This file uses "EQUAL", "IN", "GREATER_THAN",
    // "LESS_THAN" and "NOT_EQUAL".
    return Json{{"fieldFilter", {{"field", {{"fieldPath", path}}}, {"op", op}, {"value", value}}}};
}
Json equal(const std::string &path, const std::string &value)
{
    return field(path, "EQUAL", text(value));
}
Json in(const std::string &path, const std::vector<std::string> &values)
{
    // An IN filter takes an arrayValue of typed values, so each string is wrapped by text() first.
    // An empty vector would give an empty list.
    Json list = Json::array();
    for (const std::string &v : values)
        list.push_back(text(v));
    return field(path, "IN", Json{{"arrayValue", {{"values", list}}}});
}
Json composite(const char *op, const Json &a, const Json &b)
{
    // Joins exactly two filters under "AND" or "OR". Passing a composite as an argument nests
    // them, as the "either branch" row does.
    return Json{{"compositeFilter", {{"op", op}, {"filters", {a, b}}}}};
}

// A query a login runs, and whether the rules let it.
struct QueryRow
{
    // client() maps this string to a login, and any string other than "owner" or "employee" falls
    // to the stranger.
    std::string who; // "owner", "employee" or "stranger"
    Json structuredQuery;
    // When set, it is prefixed with "/" before ":runQuery", so the query runs over a subcollection
    // such as "templates/<id>"'s notifications.
    std::string parent; // a document path below which the query runs; empty for the root
    // True means both the query and its count must answer 200. False means both must answer 403.
    bool allowed = false;
};

} // namespace

// Registers QueryRow so it can be a column of a data-driven test, read back with QFETCH.
Q_DECLARE_METATYPE(QueryRow)

class TestDevserverRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void strangerIsRefusedEveryCollection_data();
    void strangerIsRefusedEveryCollection();
    void queriesDecidedByTheirFilters_data();
    void queriesDecidedByTheirFilters();
    void strangerSearch();
    void ownerAndEmployeeFlows();
    void strangerKeepsItsOwnAccount();
    void credentialsAreTheServers_data();
    void credentialsAreTheServers();
    void employeeRecordsOnlyByTheirOwner();
    void copiedPassKeyChangesNothing();
    void denyByDefault();

private:
    // Every document of the collection as the administrator sees it.
    std::vector<Json> all(const std::string &collection);
    Json whereEqual(const std::string &collection, const std::string &field,
                    const std::string &value);
    HttpReply patch(StoreClient &client, const std::string &path, const Json &fields);
    HttpReply searchMembers(const Json &body, const std::string &key);
    // The account's search key, as its own login reads it from the account's document.
    std::string searchKeyOf(StoreClient &login, const std::string &account);
    StoreClient &client(const std::string &who);

    // Started once in initTestCase and shared by every test. Tests run in declaration order on the
    // same data, so writes made by earlier slots are still there for later ones.
    DevServerProcess _server{{"--seed-demo", "--test-faults"}};
    // Parsed from demo-account.json in the server's data directory. It supplies projectId,
    // webApiKey, passApiKey and the owner's and employee's email, password and uid.
    Json _account;
    std::unique_ptr<StoreClient> _owner;
    std::unique_ptr<StoreClient> _employee;
    std::unique_ptr<StoreClient> _stranger;
    // Never signs in. Its fixed token "owner" is what the tests use to read and plant data past
    // the rules, and to check afterwards that refused writes changed nothing.
    std::unique_ptr<StoreClient> _admin;
    // The owner's and employee's uids come from the seed file, and the stranger's from its sign-up
    // reply.
    std::string _ownerUid;
    std::string _employeeUid;
    std::string _strangerUid;
};

// The server must be running before its data directory is read, and the account file must be
// parsed before any client is built, because every client takes the project id and web API key
// from it.
void TestDevserverRules::initTestCase()
{
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    _account = Json::parse(file.readAll().toStdString());
    // Captures by reference and reads _account on each call, so all four clients point at the same
    // server, project and key.
    auto client = [&] {
        return std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                             _account["webApiKey"]);
    };
    _owner = client();
    _employee = client();
    _stranger = client();
    _admin = client();
    _admin->setToken("owner");
    QCOMPARE(
        _owner->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
        200);
    QCOMPARE(
        _employee->signIn(_account["employee"]["email"], _account["employee"]["password"], false)
            .status,
        200);
    HttpReply signUp = _stranger->signIn("stranger@example.com", "a stranger's password", true);
    QCOMPARE(signUp.status, 200);
    _ownerUid = _account["owner"]["uid"];
    _employeeUid = _account["employee"]["uid"];
    // The sign-up reply's localId is the only source of the stranger's uid.
    _strangerUid = signUp.json["localId"];
    // Later tests call front() on all(...) for these collections, which is only defined on a
    // non-empty vector.
    for (const char *collection : kCollections)
        QVERIFY2(!all(collection).empty(), collection);
}

std::vector<Json> TestDevserverRules::all(const std::string &collection)
{
    // An unfiltered runQuery over the whole collection, run as the administrator. The reply is an
    // array of rows, and any row without a "document" key is skipped, so an empty collection
    // yields an empty vector.
    HttpReply reply = _admin->runQuery(Json{{"from", {{{"collectionId", collection}}}}});
    std::vector<Json> out;
    for (const Json &row : reply.json) {
        if (row.contains("document"))
            out.push_back(row["document"]);
    }
    return out;
}

Json TestDevserverRules::whereEqual(const std::string &collection, const std::string &field,
                                    const std::string &value)
{
    // A single EQUAL filter, the same shape that equal() builds, as a whole query on one
    // collection.
    return Json{{"from", {{{"collectionId", collection}}}},
                {"where",
                 {{"fieldFilter",
                   {{"field", {{"fieldPath", field}}}, {"op", "EQUAL"}, {"value", text(value)}}}}}};
}

HttpReply TestDevserverRules::patch(StoreClient &client, const std::string &path,
                                    const Json &fields)
{
    // Builds an update mask from the field names so only those fields are written. For example,
    // fields {"a", "b"} give "?updateMask.fieldPaths=a&updateMask.fieldPaths=b". An empty object
    // gives no mask at all.
    std::string mask;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        mask += (mask.empty() ? "?" : "&") + std::string("updateMask.fieldPaths=") + it.key();
    return client.call("PATCH", client.documentsUrl("/" + path + mask), Json{{"fields", fields}});
}

HttpReply TestDevserverRules::searchMembers(const Json &body, const std::string &key)
{
    // The request is sent through the owner's HTTP transport, but the tests vary only the API key
    // header. The application id stays fixed.
    return _owner->http().send("POST", _server.baseUrl() + "/1/indexes/members/query",
                               QByteArray::fromStdString(body.dump()),
                               {{"X-Algolia-Application-Id", "kivora-local"},
                                {"X-Algolia-API-Key", QByteArray::fromStdString(key)}});
}

std::string TestDevserverRules::searchKeyOf(StoreClient &login, const std::string &account)
{
    // Returns an empty string when the read is refused or the document has no searchKey. Tests
    // compare against std::string() to show that another account's key can't be read.
    const HttpReply reply = login.get("users/" + account);
    if (reply.status != 200 || !reply.json["fields"].contains("searchKey"))
        return {};
    return reply.json["fields"]["searchKey"]["stringValue"];
}

StoreClient &TestDevserverRules::client(const std::string &who)
{
    // Anything other than "owner" or "employee" selects the stranger.
    return who == "owner" ? *_owner : who == "employee" ? *_employee : *_stranger;
}

void TestDevserverRules::strangerIsRefusedEveryCollection_data()
{
    QTest::addColumn<QString>("collection");
    for (const char *collection : kCollections)
        QTest::newRow(collection) << QString(collection);
}

// For one collection, the stranger attempts every read form and every write form on the first
// seeded document: a single get, a listing, queries, a count aggregation, batchGet, a patch, a
// commit delete, a DELETE and a create. Each must answer 403, and the administrator then confirms
// the document is unchanged.
void TestDevserverRules::strangerIsRefusedEveryCollection()
{
    QFETCH(QString, collection);
    const std::string name = collection.toStdString();
    // front() is defined only because initTestCase saw this collection non-empty.
    const Json target = all(name).front();
    const std::string path = name + "/" + idOf(target);
    StoreClient &s = *_stranger;

    QCOMPARE(s.get(path).status, 403);
    QCOMPARE(s.call("GET", s.documentsUrl("/" + name)).status, 403);
    // Queries naming the demo account, or nothing, or its members, are refused whatever they
    // would find (more of them in the query table).
    QCOMPARE(s.runQuery(Json{{"from", {{{"collectionId", name}}}}}).status, 403);
    QCOMPARE(s.runQuery(whereEqual(name, "userId", _ownerUid)).status, 403);
    // Only documents that carry a memberId field get the query by member.
    if (target.contains("fields") && target["fields"].contains("memberId")) {
        const std::string memberId = target["fields"]["memberId"]["stringValue"];
        QCOMPARE(s.runQuery(whereEqual(name, "memberId", memberId)).status, 403);
    }
    // A count aggregation must be refused like the query it counts, or counting could reveal how
    // many documents the demo account has.
    QCOMPARE(s.call("POST", s.documentsUrl(":runAggregationQuery"),
                    Json{{"structuredAggregationQuery",
                          {{"structuredQuery", {{"from", {{{"collectionId", name}}}}}},
                           {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}})
                 .status,
             403);
    QCOMPARE(
        s.call("POST", s.documentsUrl(":batchGet"), Json{{"documents", {s.name(path)}}}).status,
        403);
    QCOMPARE(patch(s, path, {{"displayName", text("taken over")}}).status, 403);
    QCOMPARE(s.commit(Json::array({{{"delete", s.name(path)}}})).status, 403);
    QCOMPARE(s.call("DELETE", s.documentsUrl("/" + path)).status, 403);

    // A new document that would count as the demo account's.
    Json planted = {{"userId", text(_ownerUid)},
                    {"mainUserId", text(_ownerUid)},
                    {"email", text("stranger@example.com")},
                    {"memberId", text(idOf(all("members").front()))}};
    const std::string plantedPath =
        name == "users" ? "users/" + _ownerUid + "x" : name + "/planted";
    // For users the write goes to the owner's own document id, carrying only an apiKey field.
    if (name == "users")
        planted = {{"apiKey", text("mine")}};
    QCOMPARE(s.put(name == "users" ? "users/" + _ownerUid : plantedPath, planted).status, 403);

    // Nothing changed.
    HttpReply after = _admin->get(path);
    QCOMPARE(after.status, 200);
    // Compared with the fields read before any attempt, so a write that was refused but still
    // partly applied would fail here.
    QCOMPARE(after.json["fields"], target["fields"]);
    // A 404 shows the refused create left no document behind.
    QCOMPARE(_admin->get(plantedPath).status, 404);
}

void TestDevserverRules::queriesDecidedByTheirFilters_data()
{
    QTest::addColumn<QueryRow>("row");
    // Draws the values from the seed through the administrator, so the rows filter on data that
    // really exists.
    const Json members = all("members");
    const std::string member = idOf(members.front());
    // value() returns the fallback typed value when the first member has no phone field, so the
    // phone rows always have a concrete number to filter on.
    const std::string phone =
        members.front()["fields"].value("phone", text("+385 91 000 0000"))["stringValue"];
    std::string physical;
    for (const Json &pass : all("passes")) {
        // The empty() check keeps the first redemptionValue found. If no pass has one, physical
        // stays empty.
        if (pass["fields"].contains("redemptionValue") && physical.empty())
            physical = pass["fields"]["redemptionValue"]["stringValue"];
    }
    const std::string ownerEmail = _account["owner"]["email"];
    const std::string employeeEmail = _account["employee"]["email"];
    const std::string templ = idOf(all("templates").front());
    // A null where, as passed in through none, leaves out the where clause, so the query covers
    // the whole collection.
    auto query = [](const std::string &collection, const Json &where) {
        Json q = {{"from", {{{"collectionId", collection}}}}};
        if (!where.is_null())
            q["where"] = where;
        return q;
    };
    // Each row name must be unique within the test, because QTest keys the data rows by it.
    auto allowed = [](const char *name, const char *who, const Json &q, std::string parent = {}) {
        QTest::newRow(name) << QueryRow{who, q, std::move(parent), true};
    };
    // A default-constructed Json is null, which query() reads as "no filter".
    const Json none;

    // What the desk runs, and what proves itself the login's account in other forms.
    allowed("owner: members of its account", "owner", query("members", equal("userId", _ownerUid)));
    // The orderBy is part of the query that runs. The count run drops it, so both runs must reach
    // the same answer.
    allowed("owner: a member's passes named by the account", "owner", [&] {
        Json q = query("passes",
                       composite("AND", equal("userId", _ownerUid), equal("memberId", member)));
        q["orderBy"] = {{{"field", {{"fieldPath", "created"}}}, {"direction", "DESCENDING"}}};
        return q;
    }());
    allowed("owner: a card by its value in its account", "owner",
            query("passes", composite("AND", equal("userId", _ownerUid),
                                      equal("redemptionValue", physical))));
    allowed("owner: scans of its account in a range", "owner",
            query("scan_events",
                  composite("AND", equal("userId", _ownerUid),
                            field("scanTime", "GREATER_THAN", Json{{"integerValue", "0"}}))));
    // A one-element IN list that names only the login's own account counts as naming the account.
    allowed("owner: its account among a list of one", "owner",
            query("locations", in("userId", {_ownerUid})));
    // Allowed because each OR branch on its own pins userId to the owner. Compare the refused "its
    // account or any name" row, where one branch does not.
    allowed("owner: either branch its account", "owner",
            query("templates",
                  composite("OR", equal("userId", _ownerUid),
                            composite("AND", equal("userId", _ownerUid), equal("name", "x")))));
    // Sessions may be filtered by memberId alone. For passes, the same filter by member alone is
    // refused for the owner further down.
    allowed("owner: a member's sessions", "owner",
            query("employee_sessions", equal("memberId", member)));
    allowed("owner: sessions of a list of members", "owner",
            query("employee_sessions",
                  composite("AND", in("memberId", {member}),
                            field("isActive", "EQUAL", Json{{"booleanValue", true}}))));
    allowed("owner: the employee records it made", "owner",
            query("employees", equal("mainUserId", _ownerUid)));
    // Runs below templates/<id>, so this is the template's notifications subcollection.
    allowed("owner: a template's campaign messages", "owner",
            query("notifications", equal("userId", _ownerUid)), "templates/" + templ);
    allowed("employee: its owner's members", "employee",
            query("members", equal("userId", _ownerUid)));
    allowed("employee: what it added itself", "employee",
            query("membership_plans", equal("userId", _employeeUid)));
    allowed("employee: its record by its address", "employee",
            query("employees", equal("email", employeeEmail)));
    // Allowed although no document matches, because the filter names the stranger's own uid.
    allowed("stranger: its own members, which are none", "stranger",
            query("members", equal("userId", _strangerUid)));
    allowed(
        "stranger: its own, with any other term", "stranger",
        query("members", composite("AND", equal("userId", _strangerUid), equal("phone", phone))));
    allowed("stranger: its records by its address", "stranger",
            query("employees", equal("email", "stranger@example.com")));

    // Refused from the query alone: those that would find the demo account's data, and those
    // that would find nothing at all.
    for (const char *collection :
         {"members", "passes", "templates", "locations", "membership_plans", "scan_events"}) {
        const std::string c = collection;
        QTest::newRow(("stranger: " + c + " of the demo account").c_str())
            << QueryRow{"stranger", query(c, equal("userId", _ownerUid)), {}, false};
        QTest::newRow(("stranger: " + c + " of no account").c_str())
            << QueryRow{"stranger", query(c, equal("userId", "nobody")), {}, false};
        QTest::newRow(("stranger: every " + c).c_str())
            << QueryRow{"stranger", query(c, none), {}, false};
    }
    auto refused = [](const char *name, const char *who, const Json &q, std::string parent = {}) {
        QTest::newRow(name) << QueryRow{who, q, std::move(parent), false};
    };
    // A limit of 1 does not turn an unpinned query into an allowed one.
    refused("stranger: any scan at all", "stranger", [&] {
        Json q =
            query("scan_events", field("scanTime", "GREATER_THAN", Json{{"integerValue", "0"}}));
        q["limit"] = 1;
        return q;
    }());
    // This range matches nothing and is still refused.
    refused("stranger: a scan before time began", "stranger",
            query("scan_events", field("scanTime", "LESS_THAN", Json{{"integerValue", "0"}})));
    refused("stranger: a card by its value", "stranger",
            query("passes", equal("redemptionValue", physical)));
    refused("stranger: a card value nobody has", "stranger",
            query("passes", equal("redemptionValue", "no such card")));
    refused("stranger: a member by phone", "stranger", query("members", equal("phone", phone)));
    // An OR is refused as soon as any one branch could reach another account.
    refused("stranger: its own or the demo account", "stranger",
            query("members",
                  composite("OR", equal("userId", _strangerUid), equal("userId", _ownerUid))));
    refused("stranger: a list with the demo account", "stranger",
            query("members", in("userId", {_strangerUid, _ownerUid})));
    refused("stranger: every account but its own", "stranger",
            query("members", field("userId", "NOT_EQUAL", text(_strangerUid))));
    // allDescendants turns the query into a collection-group query over every members collection
    // at any depth. It is refused even though the filter names the stranger's own uid.
    refused("stranger: its own as a collection group", "stranger", [&] {
        Json q = query("members", equal("userId", _strangerUid));
        q["from"][0]["allDescendants"] = true;
        return q;
    }());
    refused("stranger: a demo member's sessions", "stranger",
            query("employee_sessions", equal("memberId", member)));
    refused("stranger: sessions of a member that does not exist", "stranger",
            query("employee_sessions", equal("memberId", "no-such-member")));
    refused("stranger: the owner's records by address", "stranger",
            query("employees", equal("email", ownerEmail)));
    refused("stranger: the owner's records by owner", "stranger",
            query("employees", equal("mainUserId", _ownerUid)));
    refused("stranger: accounts by name", "stranger",
            query("users", equal("displayName", "Demo Fitness Studio")));
    refused("stranger: a demo template's messages", "stranger",
            query("notifications", equal("userId", _ownerUid)), "templates/" + templ);
    // The owner must also pin userId, as its allowed "named by the account" row does.
    refused("owner: a member's passes by member alone", "owner",
            query("passes", equal("memberId", member)));
    refused("owner: every session", "owner", query("employee_sessions", none));
    refused("owner: every member", "owner", query("members", none));
    refused("owner: its account or any name", "owner",
            query("members", composite("OR", equal("userId", _ownerUid), equal("name", "x"))));
    // The owner may get its account document by path, as ownerAndEmployeeFlows does, but may not
    // reach it through a query.
    refused("owner: its own account's document by query", "owner",
            query("users", equal("displayName", "Demo Fitness Studio")));
    refused("employee: the stranger's account", "employee",
            query("members", equal("userId", _strangerUid)));
    refused("employee: the owner's address", "employee",
            query("employees", equal("email", ownerEmail)));
}

void TestDevserverRules::queriesDecidedByTheirFilters()
{
    QFETCH(QueryRow, row);
    // The call goes to ":runQuery" under the parent path when one is given, otherwise at the root.
    StoreClient &login = client(row.who);
    const std::string prefix = row.parent.empty() ? std::string() : "/" + row.parent;
    const HttpReply reply = login.call("POST", login.documentsUrl(prefix + ":runQuery"),
                                       Json{{"structuredQuery", row.structuredQuery}});
    // The reply body is the failure message, so a wrong status shows the server's answer.
    QVERIFY2(reply.status == (row.allowed ? 200 : 403), reply.body.constData());
    // orderBy and limit are removed before counting, so the count query differs from the first one
    // only in its wrapping and must get the same decision. erase on an absent key does nothing.
    Json counted = row.structuredQuery;
    counted.erase("orderBy");
    counted.erase("limit");
    const HttpReply count =
        login.call("POST", login.documentsUrl(prefix + ":runAggregationQuery"),
                   Json{{"structuredAggregationQuery",
                         {{"structuredQuery", counted},
                          {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}});
    QVERIFY2(count.status == (row.allowed ? 200 : 403), count.body.constData());
    // A refusal must carry the store's own permission message, not merely the 403 status.
    if (!row.allowed)
        QVERIFY2(reply.body.contains("Missing or insufficient permissions."),
                 reply.body.constData());
}

void TestDevserverRules::strangerSearch()
{
    // The project's web API key is no search key; each account's key is issued by the server
    // into its document, where the account's logins read it.
    const Json anything = {{"facetFilters", {"userId:" + _ownerUid}}};
    // The project's public web API key is refused as a search key.
    QCOMPARE(searchMembers(anything, _account["webApiKey"]).status, 403);
    const std::string ownerKey = searchKeyOf(*_owner, _ownerUid);
    QVERIFY(!ownerKey.empty());
    // The employee reads the same key from the owner's account document, since it is bound to that
    // account.
    QCOMPARE(searchKeyOf(*_employee, _ownerUid), ownerKey);
    HttpReply own = searchMembers(anything, ownerKey);
    QCOMPARE(own.status, 200);
    QCOMPARE(own.json["nbHits"], Json(8));
    // Empty because the stranger's read of the owner's document is refused.
    QCOMPARE(searchKeyOf(*_stranger, _ownerUid), std::string());

    // The stranger's own key sees the stranger's members only, whatever the search names.
    QCOMPARE(_stranger->put("users/" + _strangerUid, {{"displayName", text("Elsewhere")}}).status,
             200);
    const std::string strangerKey = searchKeyOf(*_stranger, _strangerUid);
    QVERIFY(!strangerKey.empty());
    QVERIFY(strangerKey != ownerKey);
    // The bodies are: an empty query, the owner's facet, a negated facet of the stranger's own
    // uid, an OR facet list that includes the owner, a URL-encoded params string naming the owner,
    // and a filters string naming the owner. Each must answer 200 with zero hits, because the
    // stranger has no members of its own.
    for (const Json &body :
         {Json{{"query", ""}}, anything, Json{{"facetFilters", {"userId:-" + _strangerUid}}},
          Json{{"facetFilters",
                Json::array({Json::array({"userId:" + _strangerUid, "userId:" + _ownerUid})})}},
          Json{{"params",
                "query=&hitsPerPage=5&facetFilters=%5B%22userId%3A" + _ownerUid + "%22%5D"}},
          Json{{"filters", "userId:" + _ownerUid}}}) {
        HttpReply reply = searchMembers(body, strangerKey);
        QVERIFY2(reply.status == 200, body.dump().c_str());
        QVERIFY2(reply.json["nbHits"] == Json(0) && reply.json["hits"].empty(),
                 reply.body.constData());
    }

    // Keys the server did not make are refused: restrictions changed under the signature, a
    // key signed with the public web API key, and a key for the wrong index.
    const std::string decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(strangerKey)).toStdString();
    const std::string signature = decoded.substr(0, 64);
    std::string widened = decoded;
    // Keeps the original signature but swaps the stranger's uid in the parameters for the owner's,
    // so the parameters no longer match the signature.
    widened.replace(widened.find(_strangerUid), _strangerUid.size(), _ownerUid);
    // The genuine signature with the uid filter dropped, leaving only the index restriction.
    std::string unrestricted = signature + "restrictIndices=members";
    const std::string params = "filters=userId%3A" + _ownerUid + "&restrictIndices=members";
    // A well-formed key that names the owner, signed with HMAC-SHA256 under the public web API key
    // instead of the server's secret.
    const QByteArray forgedSignature =
        QMessageAuthenticationCode::hash(QByteArray::fromStdString(params),
                                         QByteArray::fromStdString(_account["webApiKey"]),
                                         QCryptographicHash::Sha256)
            .toHex();
    // Each candidate is base64-encoded like a real key, so it is the server's check, not the
    // decoding, that refuses it. The candidates also include the bare signature and plain text.
    for (const std::string &key : {widened, unrestricted, forgedSignature.toStdString() + params,
                                   signature, std::string("not a key")}) {
        const std::string encoded = QByteArray::fromStdString(key).toBase64().toStdString();
        QCOMPARE(searchMembers(anything, encoded).status, 403);
    }
    // The owner's genuine key is refused on the passes index, so a key works only for the index it
    // was issued for.
    QCOMPARE(_owner->http()
                 .send("POST", _server.baseUrl() + "/1/indexes/passes/query",
                       QByteArray::fromStdString(anything.dump()),
                       {{"X-Algolia-Application-Id", "kivora-local"},
                        {"X-Algolia-API-Key", QByteArray::fromStdString(ownerKey)}})
                 .status,
             403);
}

void TestDevserverRules::ownerAndEmployeeFlows()
{
    // Both logins run the same sequence against the owner's uid, because the employee works inside
    // the owner's account.
    for (StoreClient *login : {_owner.get(), _employee.get()}) {
        // The desk's own lookups: its employee record by its address, the account's document
        // with its credentials, the account's data by "userId".
        const std::string email =
            login == _owner.get() ? _account["owner"]["email"] : _account["employee"]["email"];
        HttpReply record = login->runQuery(whereEqual("employees", "email", email));
        QCOMPARE(record.status, 200);
        HttpReply account = login->get("users/" + _ownerUid);
        QCOMPARE(account.status, 200);
        // The account document's apiKey must equal the seed's passApiKey, and both logins must be
        // able to read it.
        QCOMPARE(account.json["fields"]["apiKey"]["stringValue"], _account["passApiKey"]);
        for (const char *collection :
             {"members", "passes", "templates", "locations", "scan_events"}) {
            HttpReply reply = login->runQuery(whereEqual(collection, "userId", _ownerUid));
            QVERIFY2(reply.status == 200, collection);
            // Requiring a document row shows the query is not only permitted but actually finds
            // the seeded data.
            QVERIFY2(reply.json.front().contains("document"), collection);
        }
        const Json member = all("members").front();
        QCOMPARE(login->get("members/" + idOf(member)).status, 200);
        Json memberPasses = whereEqual("passes", "userId", _ownerUid);
        memberPasses["where"] =
            composite("AND", memberPasses["where"], equal("memberId", idOf(member)));
        QCOMPARE(login->runQuery(memberPasses).status, 200);
        // An employee's sessions by its member id, as the employee page reads them.
        const Json session = all("employee_sessions").front();
        HttpReply sessions = login->runQuery(whereEqual(
            "employee_sessions", "memberId", session["fields"]["memberId"]["stringValue"]));
        QCOMPARE(sessions.status, 200);
        QVERIFY(sessions.json.front().contains("document"));
        // Writes the desk makes: channel preferences, a scan event, a member of its own uid.
        QCOMPARE(patch(*login, "users/" + _ownerUid,
                       {{"messageChannels", {{"arrayValue", Json::object()}}}})
                     .status,
                 200);
        // A commit update with no precondition, which creates the scan event. The id includes the
        // login's email, so the owner's and the employee's events differ.
        QCOMPARE(login
                     ->commit(Json::array({{{"update",
                                             {{"name", login->name("scan_events/s-" + email)},
                                              {"fields", {{"userId", text(_ownerUid)}}}}}}}))
                     .status,
                 200);
        // Each login creates a member under its own uid, not the owner's. The member is deleted
        // again below, while the session document stays.
        const std::string own = login == _owner.get() ? _ownerUid : _employeeUid;
        QCOMPARE(login->put("members/new-" + own, {{"userId", text(own)}}).status, 200);
        QCOMPARE(
            login
                ->put("employee_sessions/open-" + own,
                      {{"memberId", text(idOf(member))}, {"isActive", {{"booleanValue", true}}}})
                .status,
            200);
        QCOMPARE(login->call("DELETE", login->documentsUrl("/members/new-" + own)).status, 200);
        // Missing documents of the account's kinds answer as missing.
        QCOMPARE(login->get("locations/none").status, 404);
    }
    // The employee's record is not the owner's to hand over to others, and the owner's records
    // are not the employee's to change.
    const Json record = all("employees").front();
    // The first seeded employee record can't be changed by the employee login.
    QCOMPARE(patch(*_employee, "employees/" + idOf(record), {{"displayName", text("x")}}).status,
             403);
}

void TestDevserverRules::strangerKeepsItsOwnAccount()
{
    StoreClient &s = *_stranger;
    // The stranger's document already exists from strangerSearch, so this patches it.
    QCOMPARE(patch(s, "users/" + _strangerUid, {{"displayName", text("Elsewhere")}}).status, 200);
    QCOMPARE(s.get("users/" + _strangerUid).status, 200);
    QCOMPARE(s.put("locations/mine", {{"userId", text(_strangerUid)}}).status, 200);
    HttpReply mine = s.runQuery(whereEqual("locations", "userId", _strangerUid));
    QCOMPARE(mine.status, 200);
    // Exactly one result: the location written just above.
    QCOMPARE(mine.json.size(), std::size_t(1));
    // A document of its own may not be handed to another account.
    QCOMPARE(patch(s, "locations/mine", {{"userId", text(_ownerUid)}}).status, 403);
    // An account's own login is nobody's employee, its own account's included.
    QCOMPARE(s.put("employees/self",
                   {{"email", text("stranger@example.com")}, {"mainUserId", text(_strangerUid)}})
                 .status,
             403);
}

void TestDevserverRules::credentialsAreTheServers_data()
{
    // Fields of the account document that client logins may not write, each tried in its own row.
    QTest::addColumn<QString>("field");
    QTest::newRow("apiKey") << "apiKey";
    QTest::newRow("privateKey") << "privateKey";
    QTest::newRow("smartTap") << "smartTap";
    QTest::newRow("isSubscribed") << "isSubscribed";
    QTest::newRow("passCount") << "passCount";
    QTest::newRow("searchKey") << "searchKey";
}

void TestDevserverRules::credentialsAreTheServers()
{
    QFETCH(QString, field);
    const std::string key = field.toStdString();
    const Json before = _admin->get("users/" + _ownerUid).json["fields"];
    // The field is attempted in two forms: a patch with a new value, and a mask naming the field
    // with an empty fields object, which would remove it.
    QCOMPARE(patch(*_owner, "users/" + _ownerUid, {{key, text("changed")}}).status, 403);
    QCOMPARE(
        _owner
            ->call("PATCH",
                   _owner->documentsUrl("/users/" + _ownerUid + "?updateMask.fieldPaths=" + key),
                   Json{{"fields", Json::object()}})
            .status,
        403);
    // The stranger is refused even on its own account document.
    QCOMPARE(_stranger->put("users/" + _strangerUid, {{key, text("mine")}}).status, 403);
    // The administrator's view of the field must match its value before the attempts.
    QCOMPARE(_admin->get("users/" + _ownerUid).json["fields"][key], before[key]);
    // The owner's whole document is not the owner's to delete, since it holds them.
    QCOMPARE(_owner->call("DELETE", _owner->documentsUrl("/users/" + _ownerUid)).status, 403);
}

void TestDevserverRules::employeeRecordsOnlyByTheirOwner()
{
    // A record claiming that the stranger's address is an employee of the owner's account.
    const Json claim = {{"email", text("stranger@example.com")}, {"mainUserId", text(_ownerUid)}};
    QCOMPARE(_stranger->put("employees/claim", claim).status, 403);
    // Even the owner's employee login may not create employee records.
    QCOMPARE(_employee->put("employees/claim", claim).status, 403);
    // The stranger does not become the owner's employee: the owner's data stays closed.
    QCOMPARE(_stranger->get("users/" + _ownerUid).status, 403);

    // An account's own login (the stranger has its account document) is nobody's employee:
    // not the owner's, nor is the owner anyone's, its own address named by itself included.
    QVERIFY(_stranger->get("users/" + _strangerUid).status == 200);
    // The owner itself may not write this claim.
    QCOMPARE(_owner->put("employees/claim", claim).status, 403);
    const Json ownerAsEmployee = {{"email", text(_account["owner"]["email"])},
                                  {"mainUserId", text(_ownerUid)}};
    // The owner may not name itself as an employee of its own account, and the next write tries a
    // second address form.
    QCOMPARE(_owner->put("employees/self", ownerAsEmployee).status, 403);
    QCOMPARE(_owner
                 ->put("employees/self",
                       {{"email", text("OWNER@kivora-demo.test")}, {"mainUserId", text(_ownerUid)}})
                 .status,
             403);
    // A record planted past the rules (as one written before they held) grants nothing.
    QCOMPARE(_admin
                 ->put("employees/planted", {{"email", text(_account["owner"]["email"])},
                                             {"mainUserId", text(_strangerUid)}})
                 .status,
             200);
    QCOMPARE(_owner->get("users/" + _strangerUid).status, 403);
    QCOMPARE(_owner->runQuery(whereEqual("locations", "userId", _strangerUid)).status, 403);
    QCOMPARE(_owner->get("users/" + _ownerUid).status, 200);
    // Removes the planted record so later tests don't see it.
    QCOMPARE(_admin->call("DELETE", _admin->documentsUrl("/employees/planted")).status, 200);

    // A login that signed up with an address the owner registered is not bound to the record:
    // neither made by the owner nor verified, it could be anyone's.
    StoreClient squatter(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    QCOMPARE(squatter.signIn("new-hire@example.com", "first to sign up", true).status, 200);
    const Json hire = {{"email", text("new-hire@example.com")}, {"mainUserId", text(_ownerUid)}};
    QCOMPARE(_owner->put("employees/hire", hire).status, 200);
    // The squatter may find the record by its own address, but gains no access to the account it
    // names.
    QCOMPARE(squatter.runQuery(whereEqual("employees", "email", "new-hire@example.com")).status,
             200);
    QCOMPARE(squatter.get("users/" + _ownerUid).status, 403);
    QCOMPARE(squatter.runQuery(whereEqual("members", "userId", _ownerUid)).status, 403);
    // The employee login the owner made is bound to the owner's record.
    QCOMPARE(_employee->get("users/" + _ownerUid).status, 200);
    // The owner may not give its records away.
    QCOMPARE(patch(*_owner, "employees/hire", {{"mainUserId", text(_strangerUid)}}).status, 403);
    QCOMPARE(_owner->call("DELETE", _owner->documentsUrl("/employees/hire")).status, 200);
}

void TestDevserverRules::copiedPassKeyChangesNothing()
{
    // Planted past the rules: the stranger's document holds the owner's pass API key.
    QCOMPARE(
        _admin->put("users/" + _strangerUid, {{"apiKey", text(_account["passApiKey"])}}).status,
        200);
    // X-API-Key must stay first in the headers, because the second request replaces
    // headers[0].second.
    TestHttp::Headers headers = {{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])},
                                 {"Content-Type", "application/json"}};
    const Json pass = all("passes").front();
    HttpReply reply = _owner->http().send(
        "PATCH", _server.baseUrl() + "/api/pass",
        QByteArray::fromStdString(Json{{"id", idOf(pass)}, {"isValid", true}}.dump()), headers);
    // Even with the copy planted into the stranger's document, the owner's pass API key still
    // works for the owner's pass.
    QVERIFY2(reply.status == 200, reply.body.constData());
    headers[0].second = "mine";
    // A key that belongs to no account answers 401.
    QCOMPARE(
        _owner->http()
            .send("PATCH", _server.baseUrl() + "/api/pass",
                  QByteArray::fromStdString(Json{{"id", idOf(pass)}, {"isValid", true}}.dump()),
                  headers)
            .status,
        401);
}

void TestDevserverRules::denyByDefault()
{
    // Collections without a rule are closed; the campaign messages below a template are the
    // server's to write.
    QCOMPARE(_owner->put("notes/n1", {{"userId", text(_ownerUid)}}).status, 403);
    // A query on a collection with no rule is refused just as a write is.
    QCOMPARE(_owner->runQuery(Json{{"from", {{{"collectionId", "notes"}}}}}).status, 403);
    const std::string templ = idOf(all("templates").front());
    // Clients may not write notifications below a template. The owner's query of them is allowed
    // in the query table.
    QCOMPARE(_owner->put("templates/" + templ + "/notifications/n1", {{"userId", text(_ownerUid)}})
                 .status,
             403);
    // A subcollection named like a top-level collection is not covered by that collection's rule.
    QCOMPARE(_owner->get("templates/" + templ + "/locations/n1").status, 403);
    // Notifications are open only below templates, not below other collections.
    QCOMPARE(_owner->put("locations/" + templ + "/notifications/n1", {{"userId", text(_ownerUid)}})
                 .status,
             403);
    // Without a valid token nothing is answered.
    StoreClient nobody(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    // With no token the answer is 401, not 403.
    QCOMPARE(nobody.get("users/" + _ownerUid).status, 401);
    nobody.setToken("owner-but-not-really");
    // A made-up token is refused too. Only the exact "owner" token acts as the administrator.
    QCOMPARE(nobody.get("users/" + _ownerUid).status, 401);
}

// Runs every private slot in declaration order without a GUI application. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDevserverRules)
#include "tst_devserver_rules.moc"
