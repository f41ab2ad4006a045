// The test-only fault switch (--test-faults): each armed failure hits exactly the calls it names,
// as many times as armed, changes nothing in the store, and leaves everything else served.
#include "devserver_harness.h"

#include <QFile>
#include <QTest>

// Every slot arms faults on the one server they all share. Each slot uses up or disarms what it
// arms, so the next slot starts with nothing armed.
class TestDevserverFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void queriesAndAggregations_data();
    void queriesAndAggregations();
    void commits_data();
    void commits();
    void commitFailsWhole();
    void passApiStatus();
    void refusedArming_data();
    void refusedArming();
    void notServedWithoutTheSwitch();

private:
    HttpReply arm(const Json &body);
    HttpReply aggregate(const std::string &collection);
    HttpReply query(const std::string &collection);
    HttpReply patchPass(const Json &body);

    // The --test-faults switch is what makes the server answer /__test__/faults.
    // notServedWithoutTheSwitch shows that a server started without it answers 404 there.
    DevServerProcess _server{{"--seed-demo", "--test-faults"}};
    Json _account;
    std::unique_ptr<StoreClient> _owner;
    // The id of one of the owner's passes. It is left with isValid true after every slot that
    // changes it, so later slots can count on that.
    std::string _passId;
};

void TestDevserverFaults::initTestCase()
{
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Parsing with exceptions off returns a discarded value for a malformed file, so the is_object
    // check fails the case instead of throwing.
    _account = Json::parse(file.readAll().toStdString(), nullptr, false);
    QVERIFY(_account.is_object());
    _owner = std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                           _account["webApiKey"]);
    QCOMPARE(
        _owner->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
        200);
    // The owner's passes come back as an array of result rows, and the first row's document is
    // taken. This needs the seed to have given the owner at least one pass.
    HttpReply passes = query("passes");
    QCOMPARE(passes.status, 200);
    const std::string name = passes.json[0]["document"]["name"];
    // Keeps the last path segment: a name ending in "/passes/abc" gives "abc".
    _passId = name.substr(name.rfind('/') + 1);
    // The seed has stored-invalid passes too and its ids are random: start from a valid one.
    QCOMPARE(patchPass(Json{{"id", _passId}, {"isValid", true}}).status, 200);
}

HttpReply TestDevserverFaults::arm(const Json &body)
{
    // The body maps each fault kind to its options, e.g. {"failQueries": {"collection": "passes",
    // "count": 2}}. A 200 means all of it was armed.
    return _owner->http().postJson(_server.baseUrl() + "/__test__/faults", body);
}

namespace {

// The demo account's documents of a collection, as its owner may ask for them.
Json accountQuery(const std::string &collection, const Json &owner)
{
    // Restricts the collection to documents whose userId equals the owner's uid, sent as a
    // stringValue.
    return Json{{"from", {{{"collectionId", collection}}}},
                {"where",
                 {{"fieldFilter",
                   {{"field", {{"fieldPath", "userId"}}},
                    {"op", "EQUAL"},
                    {"value", {{"stringValue", owner}}}}}}}};
}

} // namespace

HttpReply TestDevserverFaults::query(const std::string &collection)
{
    // Every query read in these tests goes through here, so it only touches the demo account's
    // documents.
    return _owner->runQuery(accountQuery(collection, _account["owner"]["uid"]));
}

HttpReply TestDevserverFaults::aggregate(const std::string &collection)
{
    // Wraps the same account query in a single count aggregation aliased "n". This is the read
    // that a failAggregations fault hits.
    return _owner->call(
        "POST", _owner->documentsUrl(":runAggregationQuery"),
        Json{{"structuredAggregationQuery",
              {{"structuredQuery", accountQuery(collection, _account["owner"]["uid"])},
               {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}});
}

HttpReply TestDevserverFaults::patchPass(const Json &body)
{
    // Goes through the pass API with the account's pass key, not through the store with the
    // owner's token.
    return _owner->http().send("PATCH", _server.baseUrl() + "/api/pass",
                               QByteArray::fromStdString(body.dump()),
                               {{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])},
                                {"Content-Type", "application/json"}});
}

// kind is the fault key sent to arm. status and code are the HTTP status and the error.status that
// each armed call must return: 503 UNAVAILABLE for fail, 403 PERMISSION_DENIED for deny.
void TestDevserverFaults::queriesAndAggregations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("runQuery") << "failQueries" << 503 << "UNAVAILABLE";
    QTest::newRow("runQuery denied") << "denyQueries" << 403 << "PERMISSION_DENIED";
    QTest::newRow("runAggregationQuery") << "failAggregations" << 503 << "UNAVAILABLE";
}

void TestDevserverFaults::queriesAndAggregations()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);
    // Both query kinds act on runQuery; only failAggregations targets the aggregation read.
    const bool queries = kind != "failAggregations";
    auto call = [&](const std::string &collection) {
        return queries ? query(collection) : aggregate(collection);
    };
    auto other = [&](const std::string &collection) {
        return queries ? aggregate(collection) : query(collection);
    };
    // Arms two failures on "passes". The two reads after it must not use them up.
    QCOMPARE(arm(Json{{kind.toStdString(), {{"collection", "passes"}, {"count", 2}}}}).status, 200);
    QCOMPARE(other("passes").status, 200); // the other kind of read is not armed
    QCOMPARE(call("members").status, 200); // nor another collection
    HttpReply failed = call("passes");
    QCOMPARE(failed.status, status);
    QCOMPARE(failed.json["error"]["status"], Json(code.toStdString()));
    // The second armed failure. The next call is served because the count has reached zero.
    QCOMPARE(call("passes").status, status);
    QCOMPARE(call("passes").status, 200);
    // A count of 0 disarms.
    QCOMPARE(arm(Json{{kind.toStdString(), {{"collection", "passes"}, {"count", 5}}}}).status, 200);
    QCOMPARE(arm(Json{{kind.toStdString(), {{"collection", "passes"}, {"count", 0}}}}).status, 200);
    QCOMPARE(call("passes").status, 200);
}

void TestDevserverFaults::commits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("commit") << "commit";
    QTest::newRow("create") << "create";
    QTest::newRow("update") << "update";
    QTest::newRow("delete") << "delete";
}

void TestDevserverFaults::commits()
{
    QFETCH(QString, how);
    // Each row uses its own document id, so rows never see each other's documents.
    const std::string id = "fault-" + how.toStdString();
    const std::string path = "scan_events/" + id;
    const Json fields = {{"userId", {{"stringValue", _account["owner"]["uid"]}}},
                         {"n", {{"integerValue", "1"}}}};
    // Update and delete need a document that exists before the fault is armed. Commit and create
    // start without one.
    if (how == "update" || how == "delete")
        QCOMPARE(_owner->put(path, fields).status, 200);
    // The four rows reach a commit four ways: a plain put, a POST with a documentId, a PATCH that
    // masks only n and sets it to 2, and a DELETE.
    auto write = [&] {
        if (how == "commit")
            return _owner->put(path, fields);
        if (how == "create")
            return _owner->call("POST", _owner->documentsUrl("/scan_events?documentId=" + id),
                                Json{{"fields", fields}});
        if (how == "update")
            return _owner->call("PATCH",
                                _owner->documentsUrl("/" + path + "?updateMask.fieldPaths=n"),
                                Json{{"fields", {{"n", {{"integerValue", "2"}}}}}});
        return _owner->call("DELETE", _owner->documentsUrl("/" + path));
    };
    // The status before the failing write. The failed write must leave existence as it was: 200
    // for update and delete, and whatever the path gave for commit and create.
    const int before = _owner->get(path).status;
    QCOMPARE(arm(Json{{"failCommits", {{"collection", "scan_events"}, {"count", 1}}}}).status, 200);
    // A write elsewhere goes through and leaves the armed failure in place.
    QCOMPARE(_owner->put("members/fault-probe", fields).status, 200);
    HttpReply failed = write();
    QCOMPARE(failed.status, 503);
    QCOMPARE(failed.json["error"]["status"], Json("UNAVAILABLE"));
    HttpReply unchanged = _owner->get(path);
    QCOMPARE(unchanged.status, before);
    if (before == 200)
        QCOMPARE(unchanged.json["fields"]["n"]["integerValue"], Json("1"));
    // The single armed failure is used up, so the same write now goes through.
    QCOMPARE(write().status, 200);
    QCOMPARE(_owner->get(path).status, how == "delete" ? 404 : 200);
    // Deletes the document so it does not stay in scan_events after the row.
    if (how != "delete")
        QCOMPARE(_owner->call("DELETE", _owner->documentsUrl("/" + path)).status, 200);
}

void TestDevserverFaults::commitFailsWhole()
{
    // A commit touching two collections fails whole when one of them is armed.
    QCOMPARE(arm(Json{{"failCommits", {{"collection", "scan_events"}, {"count", 1}}}}).status, 200);
    const Json fields = {{"userId", {{"stringValue", _account["owner"]["uid"]}}}};
    Json writes = Json::array();
    // One commit with two update writes. members is not armed and scan_events is, so the whole
    // commit must fail.
    for (const char *path : {"members/fault-two", "scan_events/fault-two"})
        writes.push_back(Json{{"update", {{"name", _owner->name(path)}, {"fields", fields}}}});
    HttpReply both = _owner->commit(writes);
    QCOMPARE(both.status, 503);
    // The members document is still absent. This shows the unarmed write in the failed commit was
    // not applied.
    QCOMPARE(_owner->get("members/fault-two").status, 404);

    // A denied commit is refused for good, and also whole.
    QCOMPARE(arm(Json{{"denyCommits", {{"collection", "scan_events"}, {"count", 1}}}}).status, 200);
    HttpReply denied = _owner->commit(writes);
    QCOMPARE(denied.status, 403);
    QCOMPARE(denied.json["error"]["status"], Json("PERMISSION_DENIED"));
    QCOMPARE(_owner->get("members/fault-two").status, 404);
}

void TestDevserverFaults::passApiStatus()
{

    QCOMPARE(
        arm(Json{{"passApiStatus", {{"path", "/api/pass"}, {"status", 500}, {"count", 2}}}}).status,
        200);
    const Json invalidate = {{"id", _passId}, {"isValid", false}};
    // Each of the two armed calls gets the injected 500 and leaves the pass as initTestCase set
    // it, with isValid true.
    for (int i = 0; i < 2; ++i) {
        HttpReply failed = patchPass(invalidate);
        QCOMPARE(failed.status, 500);
        QCOMPARE(failed.json["error"], Json("Injected test fault"));
        QCOMPARE(_owner->get("passes/" + _passId).json["fields"]["isValid"]["booleanValue"],
                 Json(true));
    }
    HttpReply served = patchPass(invalidate);
    QCOMPARE(served.status, 200);
    QCOMPARE(_owner->get("passes/" + _passId).json["fields"]["isValid"]["booleanValue"],
             Json(false));
    // Restores isValid to true for the slots that follow.
    QCOMPARE(patchPass(Json{{"id", _passId}, {"isValid", true}}).status, 200);
}

void TestDevserverFaults::refusedArming_data()
{
    // Raw bytes, so rows can send JSON that the Json type would not build, such as a count given
    // as a string.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray("{}");
    QTest::newRow("unknown fault") << QByteArray(R"({"failEverything": {"count": 1}})");
    QTest::newRow("no collection") << QByteArray(R"({"failCommits": {"count": 1}})");
    QTest::newRow("negative count")
        << QByteArray(R"({"failAggregations": {"collection": "passes", "count": -1}})");
    QTest::newRow("no status") << QByteArray(
        R"({"passApiStatus": {"path": "/api/pass", "count": 1}})");
    QTest::newRow("status out of range")
        << QByteArray(R"({"passApiStatus": {"path": "/api/pass", "status": 42, "count": 1}})");
    QTest::newRow("not a pass API path")
        << QByteArray(R"({"passApiStatus": {"path": "/v1/x", "status": 500, "count": 1}})");
    // One bad part refuses the whole request: the good part is not armed either.
    QTest::newRow("partly wrong") << QByteArray(
        R"({"failQueries": {"collection": "members", "count": 1},
                          "failCommits": {"collection": "members", "count": "1"}})");
}

void TestDevserverFaults::refusedArming()
{
    QFETCH(QByteArray, body);
    // Sent with send rather than arm because the body is raw bytes and not Json.
    HttpReply reply = _owner->http().send("POST", _server.baseUrl() + "/__test__/faults", body,
                                          {{"Content-Type", "application/json"}});
    QCOMPARE(reply.status, 400);
    // After a refused request, queries, aggregations and pass updates are all still served. This
    // shows nothing was armed.
    QCOMPARE(query("members").status, 200);
    QCOMPARE(aggregate("passes").status, 200);
    QCOMPARE(patchPass(Json{{"id", _passId}, {"isValid", true}}).status, 200);
}

void TestDevserverFaults::notServedWithoutTheSwitch()
{
    // A second server, seeded the same way but without the switch. It is used and dropped inside
    // this case only.
    DevServerProcess plain({"--seed-demo"});
    QVERIFY(plain.start());
    // A plain client that never signs in. The 404 shows the route does not exist at all.
    TestHttp http;
    HttpReply reply =
        http.postJson(plain.baseUrl() + "/__test__/faults",
                      Json{{"failQueries", {{"collection", "passes"}, {"count", 1}}}});
    QCOMPARE(reply.status, 404);
}

QTEST_GUILESS_MAIN(TestDevserverFaults)
#include "tst_devserver_faults.moc"
