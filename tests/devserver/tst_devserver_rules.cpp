// The store's security rules against the seeded demo business: a stranger (a second login made
// through sign-up) tries every collection and the search and is refused everything of the
// demo account; the owner and the employee keep the data flows the desk runs; each rule of the
// table has its refusal. The server runs with test faults, so "Bearer owner" can plant data the
// rules would refuse (as the store's emulator allows).
#include "devserver_harness.h"

#include <QFile>
#include <QTest>
#include <QUrl>

namespace {

const char *const kCollections[] = {
    "users",     "employees",        "members",     "passes",           "templates",
    "locations", "membership_plans", "scan_events", "employee_sessions"};

std::string idOf(const Json &document)
{
    const std::string name = document["name"];
    return name.substr(name.rfind('/') + 1);
}

Json text(const std::string &value)
{
    return Json{{"stringValue", value}};
}

} // namespace

class TestDevserverRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void strangerIsRefusedEveryCollection_data();
    void strangerIsRefusedEveryCollection();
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
    HttpReply searchMembers(const Json &body);

    DevServerProcess _server{{"--seed-demo", "--test-faults"}};
    Json _account;
    std::unique_ptr<StoreClient> _owner;
    std::unique_ptr<StoreClient> _employee;
    std::unique_ptr<StoreClient> _stranger;
    std::unique_ptr<StoreClient> _admin;
    std::string _ownerUid;
    std::string _employeeUid;
    std::string _strangerUid;
};

void TestDevserverRules::initTestCase()
{
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    _account = Json::parse(file.readAll().toStdString());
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
    _strangerUid = signUp.json["localId"];
    for (const char *collection : kCollections)
        QVERIFY2(!all(collection).empty(), collection);
}

std::vector<Json> TestDevserverRules::all(const std::string &collection)
{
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
    return Json{{"from", {{{"collectionId", collection}}}},
                {"where",
                 {{"fieldFilter",
                   {{"field", {{"fieldPath", field}}}, {"op", "EQUAL"}, {"value", text(value)}}}}}};
}

HttpReply TestDevserverRules::patch(StoreClient &client, const std::string &path,
                                    const Json &fields)
{
    std::string mask;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        mask += (mask.empty() ? "?" : "&") + std::string("updateMask.fieldPaths=") + it.key();
    return client.call("PATCH", client.documentsUrl("/" + path + mask), Json{{"fields", fields}});
}

HttpReply TestDevserverRules::searchMembers(const Json &body)
{
    return _owner->http().send(
        "POST", _server.baseUrl() + "/1/indexes/members/query",
        QByteArray::fromStdString(body.dump()),
        {{"X-Algolia-Application-Id", "kivora-local"},
         {"X-Algolia-API-Key", QByteArray::fromStdString(_account["webApiKey"])}});
}

void TestDevserverRules::strangerIsRefusedEveryCollection_data()
{
    QTest::addColumn<QString>("collection");
    for (const char *collection : kCollections)
        QTest::newRow(collection) << QString(collection);
}

void TestDevserverRules::strangerIsRefusedEveryCollection()
{
    QFETCH(QString, collection);
    const std::string name = collection.toStdString();
    const Json target = all(name).front();
    const std::string path = name + "/" + idOf(target);
    StoreClient &s = *_stranger;

    QCOMPARE(s.get(path).status, 403);
    QCOMPARE(s.call("GET", s.documentsUrl("/" + name)).status, 403);
    QCOMPARE(s.runQuery(Json{{"from", {{{"collectionId", name}}}}}).status, 403);
    // Refused, or (where no document has the field) answered with nothing.
    HttpReply byOwner = s.runQuery(whereEqual(name, "userId", _ownerUid));
    QVERIFY2(byOwner.status == 403 ||
                 (byOwner.status == 200 && !byOwner.json.front().contains("document")),
             byOwner.body.constData());
    // Naming its own account proves nothing about the other term of an OR.
    Json eitherAccount = whereEqual(name, "userId", _strangerUid);
    Json own = eitherAccount["where"];
    Json owner = whereEqual(name, "userId", _ownerUid)["where"];
    eitherAccount["where"] = {{"compositeFilter", {{"op", "OR"}, {"filters", {own, owner}}}}};
    HttpReply either = s.runQuery(eitherAccount);
    QVERIFY2(either.status == 403 ||
                 (either.status == 200 && !either.json.front().contains("document")),
             either.body.constData());
    // Naming one of the demo account's members by id proves nothing either.
    if (target.contains("fields") && target["fields"].contains("memberId")) {
        const std::string memberId = target["fields"]["memberId"]["stringValue"];
        QCOMPARE(s.runQuery(whereEqual(name, "memberId", memberId)).status, 403);
    }
    // Its own account's query is answered, with nothing in it.
    HttpReply mine = s.runQuery(whereEqual(name, "userId", _strangerUid));
    QCOMPARE(mine.status, 200);
    QVERIFY(!mine.json.front().contains("document"));
    HttpReply ownersCount = s.call(
        "POST", s.documentsUrl(":runAggregationQuery"),
        Json{{"structuredAggregationQuery",
              {{"structuredQuery", whereEqual(name, "userId", _ownerUid)},
               {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}});
    QVERIFY2(ownersCount.status == 403 ||
                 (ownersCount.status == 200 &&
                  ownersCount.json[0]["result"]["aggregateFields"]["n"]["integerValue"] == "0"),
             ownersCount.body.constData());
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
    if (name == "users")
        planted = {{"apiKey", text("mine")}};
    QCOMPARE(s.put(name == "users" ? "users/" + _ownerUid : plantedPath, planted).status, 403);

    // Nothing changed.
    HttpReply after = _admin->get(path);
    QCOMPARE(after.status, 200);
    QCOMPARE(after.json["fields"], target["fields"]);
    QCOMPARE(_admin->get(plantedPath).status, 404);
}

void TestDevserverRules::strangerSearch()
{
    // A query that names no account is refused; one that names the stranger's finds nothing.
    for (const Json &body :
         {Json{{"query", ""}}, Json{{"query", ""}, {"facetFilters", {"templateId:-x"}}},
          Json{{"facetFilters", {"userId:-" + _ownerUid}}},
          Json{{"facetFilters",
                Json::array({Json::array({"userId:" + _strangerUid, "templateId:x"})})}},
          Json{{"params", "query=&hitsPerPage=5"}}}) {
        HttpReply reply = searchMembers(body);
        QVERIFY2(reply.status == 403, body.dump().c_str());
    }
    HttpReply own = searchMembers(Json{{"facetFilters", {"userId:" + _strangerUid}}});
    QCOMPARE(own.status, 200);
    QCOMPARE(own.json["nbHits"], Json(0));
    // Facet values match without regard to case; account ids do not.
    std::string upper = _ownerUid;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HttpReply cased = searchMembers(Json{{"facetFilters", {"userId:" + upper}}});
    QCOMPARE(cased.status, 200);
    QCOMPARE(cased.json["nbHits"], Json(0));
    // Members of an account the filters do not name never come back, whatever else matches.
    HttpReply either = searchMembers(
        Json{{"facetFilters",
              Json::array({Json::array({"userId:" + _strangerUid, "userId:" + _ownerUid})})}});
    QCOMPARE(either.status, 200);
    QCOMPARE(either.json["nbHits"], Json(8));
    HttpReply both = searchMembers(
        Json{{"facetFilters", Json::array({"userId:" + _strangerUid, "userId:" + _ownerUid})}});
    QCOMPARE(both.status, 403);
}

void TestDevserverRules::ownerAndEmployeeFlows()
{
    for (StoreClient *login : {_owner.get(), _employee.get()}) {
        // The desk's own lookups: its employee record by its address, the account's document
        // with its credentials, the account's data by "userId".
        const std::string email =
            login == _owner.get() ? _account["owner"]["email"] : _account["employee"]["email"];
        HttpReply record = login->runQuery(whereEqual("employees", "email", email));
        QCOMPARE(record.status, 200);
        HttpReply account = login->get("users/" + _ownerUid);
        QCOMPARE(account.status, 200);
        QCOMPARE(account.json["fields"]["apiKey"]["stringValue"], _account["passApiKey"]);
        for (const char *collection :
             {"members", "passes", "templates", "locations", "scan_events"}) {
            HttpReply reply = login->runQuery(whereEqual(collection, "userId", _ownerUid));
            QVERIFY2(reply.status == 200, collection);
            QVERIFY2(reply.json.front().contains("document"), collection);
        }
        const Json member = all("members").front();
        QCOMPARE(login->get("members/" + idOf(member)).status, 200);
        QCOMPARE(login->runQuery(whereEqual("passes", "memberId", idOf(member))).status, 200);
        QCOMPARE(login->runQuery(Json{{"from", {{{"collectionId", "employee_sessions"}}}}}).status,
                 200);
        // An employee's sessions by its member id, as the employee page reads them.
        const Json session = all("employee_sessions").front();
        HttpReply sessions = login->runQuery(
            whereEqual("employee_sessions", "memberId", session["fields"]["memberId"]["stringValue"]));
        QCOMPARE(sessions.status, 200);
        QVERIFY(sessions.json.front().contains("document"));
        // Writes the desk makes: channel preferences, a scan event, a member of its own uid.
        QCOMPARE(patch(*login, "users/" + _ownerUid,
                       {{"messageChannels", {{"arrayValue", Json::object()}}}})
                     .status,
                 200);
        QCOMPARE(login
                     ->commit(Json::array({{{"update",
                                             {{"name", login->name("scan_events/s-" + email)},
                                              {"fields", {{"userId", text(_ownerUid)}}}}}}}))
                     .status,
                 200);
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
    QCOMPARE(patch(*_employee, "employees/" + idOf(record), {{"displayName", text("x")}}).status,
             403);
}

void TestDevserverRules::strangerKeepsItsOwnAccount()
{
    StoreClient &s = *_stranger;
    QCOMPARE(s.put("users/" + _strangerUid, {{"displayName", text("Elsewhere")}}).status, 200);
    QCOMPARE(s.get("users/" + _strangerUid).status, 200);
    QCOMPARE(s.put("locations/mine", {{"userId", text(_strangerUid)}}).status, 200);
    HttpReply mine = s.runQuery(whereEqual("locations", "userId", _strangerUid));
    QCOMPARE(mine.status, 200);
    QCOMPARE(mine.json.size(), std::size_t(1));
    // A document of its own may not be handed to another account.
    QCOMPARE(patch(s, "locations/mine", {{"userId", text(_ownerUid)}}).status, 403);
    QCOMPARE(s.put("employees/self",
                   {{"email", text("stranger@example.com")}, {"mainUserId", text(_strangerUid)}})
                 .status,
             200);
}

void TestDevserverRules::credentialsAreTheServers_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("apiKey") << "apiKey";
    QTest::newRow("privateKey") << "privateKey";
    QTest::newRow("smartTap") << "smartTap";
}

void TestDevserverRules::credentialsAreTheServers()
{
    QFETCH(QString, field);
    const std::string key = field.toStdString();
    const Json before = _admin->get("users/" + _ownerUid).json["fields"];
    QCOMPARE(patch(*_owner, "users/" + _ownerUid, {{key, text("changed")}}).status, 403);
    QCOMPARE(
        _owner
            ->call("PATCH",
                   _owner->documentsUrl("/users/" + _ownerUid + "?updateMask.fieldPaths=" + key),
                   Json{{"fields", Json::object()}})
            .status,
        403);
    QCOMPARE(_stranger->put("users/" + _strangerUid, {{key, text("mine")}}).status, 403);
    QCOMPARE(_admin->get("users/" + _ownerUid).json["fields"][key], before[key]);
    // The owner's whole document is not the owner's to delete, since it holds them.
    QCOMPARE(_owner->call("DELETE", _owner->documentsUrl("/users/" + _ownerUid)).status, 403);
}

void TestDevserverRules::employeeRecordsOnlyByTheirOwner()
{
    const Json claim = {{"email", text("stranger@example.com")}, {"mainUserId", text(_ownerUid)}};
    QCOMPARE(_stranger->put("employees/claim", claim).status, 403);
    QCOMPARE(_employee->put("employees/claim", claim).status, 403);
    // The stranger does not become the owner's employee: the owner's data stays closed.
    QCOMPARE(_stranger->get("users/" + _ownerUid).status, 403);

    // The owner may name the stranger; then the stranger's login reads the owner's data.
    QCOMPARE(_owner->put("employees/claim", claim).status, 200);
    QCOMPARE(_stranger->runQuery(whereEqual("employees", "email", "stranger@example.com")).status,
             200);
    QCOMPARE(_stranger->get("users/" + _ownerUid).status, 200);
    // ...but may not move the record to its own account, nor may the owner give it away.
    QCOMPARE(patch(*_stranger, "employees/claim", {{"mainUserId", text(_strangerUid)}}).status,
             403);
    QCOMPARE(patch(*_owner, "employees/claim", {{"mainUserId", text(_strangerUid)}}).status, 403);
    QCOMPARE(_owner->call("DELETE", _owner->documentsUrl("/employees/claim")).status, 200);
    QCOMPARE(_stranger->get("users/" + _ownerUid).status, 403);
}

void TestDevserverRules::copiedPassKeyChangesNothing()
{
    // Planted past the rules: the stranger's document holds the owner's pass API key.
    QCOMPARE(
        _admin->put("users/" + _strangerUid, {{"apiKey", text(_account["passApiKey"])}}).status,
        200);
    TestHttp::Headers headers = {{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])},
                                 {"Content-Type", "application/json"}};
    const Json pass = all("passes").front();
    HttpReply reply = _owner->http().send(
        "PATCH", _server.baseUrl() + "/api/pass",
        QByteArray::fromStdString(Json{{"id", idOf(pass)}, {"isValid", true}}.dump()), headers);
    QVERIFY2(reply.status == 200, reply.body.constData());
    headers[0].second = "mine";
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
    QCOMPARE(_owner->runQuery(Json{{"from", {{{"collectionId", "notes"}}}}}).status, 403);
    const std::string templ = idOf(all("templates").front());
    QCOMPARE(_owner->put("templates/" + templ + "/notifications/n1", {{"userId", text(_ownerUid)}})
                 .status,
             403);
    QCOMPARE(_owner->get("templates/" + templ + "/locations/n1").status, 403);
    QCOMPARE(_owner->put("locations/" + templ + "/notifications/n1", {{"userId", text(_ownerUid)}})
                 .status,
             403);
    // Without a valid token nothing is answered.
    StoreClient nobody(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    QCOMPARE(nobody.get("users/" + _ownerUid).status, 401);
    nobody.setToken("owner-but-not-really");
    QCOMPARE(nobody.get("users/" + _ownerUid).status, 401);
}

QTEST_GUILESS_MAIN(TestDevserverRules)
#include "tst_devserver_rules.moc"
