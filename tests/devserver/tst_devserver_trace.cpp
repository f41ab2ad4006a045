// The requests a widely used web client library sends to the document store and
// authentication, replayed against the local backend (only the credentials are this server's
// own), with the answers checked the way that library reads them.
#include "devserver_harness.h"

#include <QTest>

namespace {

// The same password is used by the sign-in in initTestCase and by the replayed sign-in in
// traceReplay, so both must read this one constant.
const std::string kPassword = "trace-password-1";

// Returns the "status" string inside the reply's "error" object, or "" when the body is not an
// object or has no "error" key. For example, {"error":{"status":"ALREADY_EXISTS"}} gives
// "ALREADY_EXISTS".
std::string status(const HttpReply &reply)
{
    if (!reply.json.is_object() || !reply.json.contains("error"))
        return "";
    return reply.json["error"].value("status", "");
}

} // namespace

class TestDevserverTrace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void traceReplay();

private:
    // The web API key passed here must equal the key given to StoreClient in initTestCase and the
    // "?key=demo-key" suffix used in traceReplay.
    DevServerProcess _server{{"--test-open-rules", "--project", kTestProject, "--web-api-key", "demo-key"}};
    std::unique_ptr<StoreClient> _client;
};

void TestDevserverTrace::initTestCase()
{
    QVERIFY(_server.start());
    _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, "demo-key");
    // traceReplay signs in again with this address and kPassword and expects "registered" to be
    // true, so this first sign-in has to succeed with status 200.
    QCOMPARE(_client->signIn("a@b.c", kPassword, true).status, 200);
}

void TestDevserverTrace::traceReplay()
{
    StoreClient &c = *_client;
    // The sign-in and look-up exactly as the web client sends them.
    HttpReply signIn = c.http().postJson(
        c.authUrl("accounts:signInWithPassword"),
        Json{{"returnSecureToken", true}, {"email", "a@b.c"}, {"password", kPassword},
             {"clientType", "CLIENT_TYPE_WEB"}});
    QCOMPARE(signIn.status, 200);
    // Each key is checked on its own, and QVERIFY2 puts the missing key's name in the failure
    // message.
    for (const char *key : {"kind", "localId", "email", "displayName", "idToken", "refreshToken"})
        QVERIFY2(signIn.json.contains(key), key);
    QCOMPARE(signIn.json["registered"], Json(true));
    // expiresIn is compared as the string "3600", not as a number, so a numeric value would fail
    // here.
    QCOMPARE(signIn.json["expiresIn"], Json("3600"));
    const std::string token = signIn.json["idToken"];
    const std::string uid = signIn.json["localId"];
    // The token is stored on the client before any of the document-store requests below.
    c.setToken(token);

    HttpReply lookup = c.http().postJson(c.authUrl("accounts:lookup"), Json{{"idToken", token}});
    QCOMPARE(lookup.status, 200);
    // The lookup answer holds the account inside a "users" array, and only its first entry is
    // checked.
    const Json &user = lookup.json["users"][0];
    QCOMPARE(user["localId"], Json(uid));
    QCOMPARE(user["email"], Json("a@b.c"));
    QCOMPARE(user["emailVerified"], Json(false));
    // These checks fix the JSON types: passwordUpdatedAt must be an integer, while the other three
    // timestamps must be strings.
    QVERIFY(user["passwordUpdatedAt"].is_number_integer());
    QVERIFY(user["validSince"].is_string() && user["lastLoginAt"].is_string()
            && user["createdAt"].is_string());
    QCOMPARE(user["providerUserInfo"][0]["providerId"], Json("password"));

    // Only some store calls append this key; the second aggregation call below posts without it,
    // so both forms are exercised.
    const QString key = "?key=demo-key";
    // users/u1 does not exist yet, so the answer is a one-element array whose entry names it under
    // "missing" and carries a readTime.
    HttpReply batch = c.call("POST", c.documentsUrl(":batchGet") + key,
                             Json{{"documents", {c.name("users/u1")}}});
    QCOMPARE(batch.status, 200);
    QVERIFY(batch.json.is_array() && batch.json.size() == 1);
    QCOMPARE(batch.json[0]["missing"], Json(c.name("users/u1")));
    QVERIFY(batch.json[0]["readTime"].is_string());

    // The fields cover string, integer, double, boolean, array and nested map values, including a
    // null inside the map.
    const Json fields = Json::parse(R"({"name":{"stringValue":"A"},"created":{"integerValue":"1700000000000"},"n":{"doubleValue":1.5},"ok":{"booleanValue":true},"arr":{"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"x"}]}},"m":{"mapValue":{"fields":{"a":{"nullValue":"NULL_VALUE"}}}}})");
    HttpReply first = c.call("POST", c.documentsUrl(":commit") + key,
                             Json{{"writes", {{{"update", {{"name", c.name("locations/l1")},
                                                           {"fields", fields}}}}}}});
    QCOMPARE(first.status, 200);
    QVERIFY(first.json["writeResults"][0]["updateTime"].is_string());
    QVERIFY(first.json["commitTime"].is_string());
    Json expected = fields;
    // The null is sent as "NULL_VALUE" but read back as a JSON null, so only that entry of the
    // expected copy changes.
    expected["m"]["mapValue"]["fields"]["a"]["nullValue"] = nullptr;
    QCOMPARE(c.get("locations/l1").json["fields"], expected);

    // The mask lists "address" and "name", but only "name" is supplied, so name becomes "B" and
    // address stays absent. Fields outside the mask are left untouched. The exists=true
    // precondition holds because l1 was written just above.
    HttpReply masked = c.commit(Json::parse(R"([{"update":{"name":"projects/demo/databases/(default)/documents/locations/l1","fields":{"name":{"stringValue":"B"}}},"updateMask":{"fieldPaths":["address","name"]},"currentDocument":{"exists":true}}])"));
    QCOMPARE(masked.status, 200);
    expected["name"]["stringValue"] = "B";
    QCOMPARE(c.get("locations/l1").json["fields"], expected);

    const Json create = Json::parse(R"([{"update":{"name":"projects/demo/databases/(default)/documents/scan_events/OUH8R2tR8ckTnTZDizdA","fields":{"userId":{"stringValue":"u1"},"scanTime":{"integerValue":"1700000000000"}}},"currentDocument":{"exists":false}}])");
    // The first create succeeds because of exists=false; repeating the identical commit must then
    // fail with 409 and ALREADY_EXISTS.
    QCOMPARE(c.commit(create).status, 200);
    HttpReply again = c.commit(create);
    QCOMPARE(again.status, 409);
    QCOMPARE(status(again), std::string("ALREADY_EXISTS"));

    // The query matches userId == u1 AND redemptionValue == X, orders by created descending and
    // then by document name descending, and returns at most 10 results.
    const Json passQuery = Json::parse(R"({"from":[{"collectionId":"passes"}],"where":{"compositeFilter":{"op":"AND","filters":[{"fieldFilter":{"field":{"fieldPath":"userId"},"op":"EQUAL","value":{"stringValue":"u1"}}},{"fieldFilter":{"field":{"fieldPath":"redemptionValue"},"op":"EQUAL","value":{"stringValue":"X"}}}]}},"orderBy":[{"field":{"fieldPath":"created"},"direction":"DESCENDING"},{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":10})");
    HttpReply empty = c.runQuery(passQuery);
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.json.is_array() && empty.json.size() == 1);
    // With no matching passes, the query still returns one row, which has a readTime and no
    // document.
    QVERIFY(empty.json[0].contains("readTime") && !empty.json[0].contains("document"));
    auto pass = [&](const char *id, const char *user, const char *value, int created) {
        return c.put(std::string("passes/") + id,
                     {{"userId", {{"stringValue", user}}},
                      {"redemptionValue", {{"stringValue", value}}},
                      {"created", {{"integerValue", std::to_string(created)}}}});
    };
    QCOMPARE(pass("p1", "u1", "X", 5).status, 200);
    QCOMPARE(pass("p2", "u1", "X", 9).status, 200);
    QCOMPARE(pass("p3", "u1", "Y", 9).status, 200);
    QCOMPARE(pass("p4", "u2", "X", 9).status, 200);
    QCOMPARE(pass("p5", "u1", "X", 9).status, 200);
    // Tracing the five passes: p3 fails on the value and p4 fails on the user. Of the remaining
    // three, p2 and p5 both have created 9, so the name tie-break puts p5 before p2. p1 (created
    // 5) comes last.
    HttpReply found = c.runQuery(passQuery);
    QCOMPARE(found.status, 200);
    std::vector<std::string> names;
    for (const Json &row : found.json)
        names.push_back(row["document"]["name"]);
    QCOMPARE(names, (std::vector<std::string>{c.name("passes/p5"), c.name("passes/p2"),
                                              c.name("passes/p1")}));

    // The count aggregation matches memberId == m1 AND loginTime >= 5. With the collection still
    // empty, the count must be "0".
    const Json countBody = Json::parse(R"({"structuredAggregationQuery":{"aggregations":[{"alias":"aggregate_0","count":{}}],"structuredQuery":{"from":[{"collectionId":"employee_sessions"}],"where":{"compositeFilter":{"op":"AND","filters":[{"fieldFilter":{"field":{"fieldPath":"memberId"},"op":"EQUAL","value":{"stringValue":"m1"}}},{"fieldFilter":{"field":{"fieldPath":"loginTime"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"5"}}}]}}}}})");
    HttpReply zero = c.call("POST", c.documentsUrl(":runAggregationQuery") + key, countBody);
    QCOMPARE(zero.status, 200);
    QCOMPARE(zero.json[0]["result"]["aggregateFields"]["aggregate_0"],
             Json({{"integerValue", "0"}}));
    QVERIFY(zero.json[0]["readTime"].is_string());
    // Sessions e0 to e3 are written as (m1,5), (m1,10), (m1,4) and (m2,10). Only e0, because >=
    // includes 5, and e1 match, so the count becomes 2.
    int i = 0;
    for (auto [member, login] : std::vector<std::pair<const char *, int>>{
             {"m1", 5}, {"m1", 10}, {"m1", 4}, {"m2", 10}}) {
        QCOMPARE(c.put("employee_sessions/e" + std::to_string(i++),
                       {{"memberId", {{"stringValue", member}}},
                        {"loginTime", {{"integerValue", std::to_string(login)}}}})
                     .status,
                 200);
    }
    HttpReply two = c.call("POST", c.documentsUrl(":runAggregationQuery"), countBody);
    QCOMPARE(two.json[0]["result"]["aggregateFields"]["aggregate_0"],
             Json({{"integerValue", "2"}}));

    // The last commit of the trace names users/u1 with exists=true: while it is missing the
    // whole commit fails, and its first write is not applied either.
    const Json last = Json::parse(R"([{"update":{"name":"projects/demo/databases/(default)/documents/employee_sessions/s1","fields":{"isActive":{"booleanValue":true}}}},{"update":{"name":"projects/demo/databases/(default)/documents/users/u1","fields":{"x":{"integerValue":"1"}}},"updateMask":{"fieldPaths":["x"]},"currentDocument":{"exists":true}},{"delete":"projects/demo/databases/(default)/documents/members/m9"}])");
    HttpReply refused = c.commit(last);
    // The failing exists=true precondition on users/u1 yields 404 NOT_FOUND, and the check that s1
    // is still absent shows the first write was not applied.
    QCOMPARE(refused.status, 404);
    QCOMPARE(status(refused), std::string("NOT_FOUND"));
    QCOMPARE(c.get("employee_sessions/s1").status, 404);
    // Creating users/u1 lets the exists precondition hold, and creating members/m9 gives the
    // delete a document to remove.
    QCOMPARE(c.put("users/u1", {{"keep", {{"stringValue", "me"}}}}).status, 200);
    QCOMPARE(c.put("members/m9", {{"name", {{"stringValue", "gone"}}}}).status, 200);
    HttpReply applied = c.commit(last);
    QCOMPARE(applied.status, 200);
    // The answer has one writeResult per write. The delete's result is an empty object, while the
    // masked update carries an updateTime.
    QCOMPARE(applied.json["writeResults"].size(), std::size_t(3));
    QVERIFY(applied.json["writeResults"][1]["updateTime"].is_string());
    QCOMPARE(applied.json["writeResults"][2], Json::object());
    // The masked update adds x and keeps the existing "keep" field instead of replacing the whole
    // document.
    QCOMPARE(c.get("users/u1").json["fields"],
             Json::parse(R"({"keep":{"stringValue":"me"},"x":{"integerValue":"1"}})"));
    QCOMPARE(c.get("members/m9").status, 404);
    QCOMPARE(c.get("employee_sessions/s1").json["fields"]["isActive"],
             Json({{"booleanValue", true}}));
}

QTEST_GUILESS_MAIN(TestDevserverTrace)
#include "tst_devserver_trace.moc"
