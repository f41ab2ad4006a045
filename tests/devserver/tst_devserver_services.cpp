// The seeded demo business and the pass web API and search service over loopback: the demo
// account file and documents, the pass calls' effects on the store (and no effect with a wrong
// key), campaign notifications, billing meters, the payment portal and member search.
#include "devserver_harness.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>
#include <set>

class TestDevserverServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usageOnRequest();
    void demoAccount();
    void reseedKeepsData();
    void createPasses();
    void refusedCreations_data();
    void refusedCreations();
    void updatePasses();
    void freezeChanges();
    void templateNotification();
    void paymentMeters();
    void paymentMetersRange();
    void paymentPortal();
    void search_data();
    void search();
    void searchRefusals();
    void searchPagesAgree_data();
    void searchPagesAgree();

private:
    HttpReply passApi(const QByteArray &method, const QString &path, const Json &body,
                      const QByteArray &key = "ACCOUNT");
    std::vector<Json> passesOf(const std::string &uid);
    Json documents(const std::string &collection);
    // "ACCOUNT": the demo account's search key, from its document.
    HttpReply searchMembers(const Json &body, const QByteArray &key = "ACCOUNT",
                            const QString &index = "members");

    DevServerProcess _server{{"--seed-demo"}};
    Json _account;
    std::unique_ptr<StoreClient> _owner;
    std::string _ownerUid;
    std::string _activeTemplate;
    std::string _otherTemplate;
    std::vector<std::string> _members;
    bool _plantedSearchMembers = false;
};

void TestDevserverServices::initTestCase()
{
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    _account = Json::parse(file.readAll().toStdString(), nullptr, false);
    QVERIFY(_account.is_object());
    _owner = std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                           _account["webApiKey"]);
    QCOMPARE(_owner->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
             200);
    _ownerUid = _account["owner"]["uid"];
    for (const Json &t : documents("templates")) {
        const std::string id = t["name"].get<std::string>().substr(t["name"].get<std::string>().rfind('/') + 1);
        (t["fields"]["status"]["stringValue"] == "active" ? _activeTemplate : _otherTemplate) = id;
    }
    for (const Json &m : documents("members"))
        _members.push_back(m["name"].get<std::string>().substr(m["name"].get<std::string>().rfind('/') + 1));
}

Json TestDevserverServices::documents(const std::string &collection)
{
    // The demo account's, as the owner may ask for them: by the field that names the account.
    const std::string field = collection == "employees" ? "mainUserId" : "userId";
    HttpReply reply =
        _owner->runQuery(Json{{"from", {{{"collectionId", collection}}}},
                              {"where",
                               {{"fieldFilter",
                                 {{"field", {{"fieldPath", field}}},
                                  {"op", "EQUAL"},
                                  {"value", {{"stringValue", _account["owner"]["uid"]}}}}}}}});
    Json out = Json::array();
    for (const Json &row : reply.json) {
        if (row.contains("document"))
            out.push_back(row["document"]);
    }
    return out;
}

std::vector<Json> TestDevserverServices::passesOf(const std::string &uid)
{
    HttpReply reply = _owner->runQuery(Json::parse(
        R"({"from":[{"collectionId":"passes"}],"where":{"fieldFilter":{"field":{"fieldPath":"userId"},"op":"EQUAL","value":{"stringValue":")"
        + uid + R"("}}}})"));
    std::vector<Json> out;
    for (const Json &row : reply.json) {
        if (row.contains("document"))
            out.push_back(row["document"]);
    }
    return out;
}

HttpReply TestDevserverServices::passApi(const QByteArray &method, const QString &path,
                                         const Json &body, const QByteArray &key)
{
    TestHttp::Headers headers;
    if (key == "ACCOUNT")
        headers.append({"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])});
    else if (!key.isEmpty())
        headers.append({"X-API-Key", key});
    return _owner->http().send(method, _server.baseUrl() + path,
                               QByteArray::fromStdString(body.dump()), headers);
}

void TestDevserverServices::demoAccount()
{
    QFileInfo info(_server.dataDir() + "/demo-account.json");
    QCOMPARE(info.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    for (const char *key : {"projectId", "webApiKey", "passApiKey", "privateKeyPem", "collectorId"})
        QVERIFY2(_account[key].is_string() && !_account[key].get<std::string>().empty(), key);
    QCOMPARE(_account.size(), std::size_t(8));
    QVERIFY(_account["owner"]["password"] != _account["employee"]["password"]);
    QVERIFY(_account["owner"]["password"].get<std::string>().size() >= 16);
    QVERIFY(!_server.standardOutput().contains(
        QByteArray::fromStdString(_account["owner"]["password"])));

    StoreClient employee(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    HttpReply signIn = employee.signIn(_account["employee"]["email"], _account["employee"]["password"], false);
    QCOMPARE(signIn.status, 200);
    QCOMPARE(signIn.json["localId"], _account["employee"]["uid"]);

    const Json user = _owner->get("users/" + _ownerUid).json["fields"];
    QCOMPARE(user["apiKey"]["stringValue"], _account["passApiKey"]);
    const std::string pem = user["privateKey"]["mapValue"]["fields"]["pem"]["stringValue"];
    QCOMPARE(Json(pem), _account["privateKeyPem"]);
    QVERIFY(pem.rfind("-----BEGIN EC PRIVATE KEY-----", 0) == 0);
    QCOMPARE(user["smartTap"]["mapValue"]["fields"]["collectorId"]["stringValue"],
             _account["collectorId"]);
    QVERIFY(user["displayName"]["stringValue"].is_string());

    Json employees = documents("employees");
    QCOMPARE(employees.size(), std::size_t(1));
    QCOMPARE(employees[0]["fields"]["email"]["stringValue"], _account["employee"]["email"]);
    QCOMPARE(employees[0]["fields"]["mainUserId"]["stringValue"], Json(_ownerUid));
    QVERIFY(!_activeTemplate.empty() && !_otherTemplate.empty());
    for (const Json &t : documents("templates")) {
        QVERIFY(t["fields"].contains("pass") && t["fields"].contains("enrollForm"));
        QCOMPARE(t["fields"]["userId"]["stringValue"], Json(_ownerUid));
    }
    std::set<std::string> planTypes;
    for (const Json &p : documents("membership_plans"))
        planTypes.insert(p["fields"]["type"]["stringValue"]);
    QCOMPARE(planTypes, (std::set<std::string>{"timeOnly", "timeWithQuantity", "employee"}));
    QVERIFY(documents("locations").size() >= 1);
    QVERIFY(_members.size() >= 5);

    std::set<std::string> cases, kinds;
    for (const Json &p : _account["passes"]) {
        cases.insert(p["case"]);
        kinds.insert(p["passType"]);
        const Json doc = _owner->get("passes/" + p["id"].get<std::string>()).json["fields"];
        QCOMPARE(doc["redemptionValue"]["stringValue"], p["redemptionValue"]);
        QCOMPARE(doc["passType"]["stringValue"], p["passType"]);
        QCOMPARE(doc["userId"]["stringValue"], Json(_ownerUid));
        const Json custom = doc["customFields"]["mapValue"]["fields"];
        if (p["case"] == "employee")
            QCOMPARE(custom["isEmployeePass"]["stringValue"], Json("true"));
        if (p["case"] == "frozen")
            QVERIFY(custom.contains("validFrom"));
        if (p["case"] == "arrivalsFull")
            QCOMPARE(custom["membershipArrivals"], custom["membershipMaxArrivals"]);
        // A physical card's value is its tag UID as the reader delivers it: upper-case hex.
        if (p["passType"] == "physical") {
            const std::string uid = doc["redemptionValue"]["stringValue"];
            QCOMPARE(uid.size(), std::size_t(14));
            QVERIFY2(uid.find_first_not_of("0123456789ABCDEF") == std::string::npos, uid.c_str());
            QCOMPARE(Json(uid), p["redemptionValue"]);
        }
    }
    for (const char *c : {"valid", "expired", "frozen", "arrivalsFull", "employee"})
        QVERIFY2(cases.count(c), c);
    QCOMPARE(kinds, (std::set<std::string>{"digital", "physical"}));
}

void TestDevserverServices::reseedKeepsData()
{
    DevServerProcess second({"--seed-demo"});
    QVERIFY(second.start());
    QFile file(second.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    second.stop();
    QVERIFY(second.start()); // not empty any more: seeding is skipped
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);
}

void TestDevserverServices::createPasses()
{
    const std::size_t before = passesOf(_ownerUid).size();
    const Json countBefore = _owner->get("users/" + _ownerUid).json["fields"]["passCount"];
    Json body = {{"locale", "en"}, {"email", "x@example.com"}, {"sendTo", {"WHATSAPP", "SMS"}},
                 {"passes",
                  {{{"templateId", _activeTemplate}, {"memberId", _members[0]}, {"passType", "digital"},
                    {"templateFields", {{"email", "x@example.com"}}},
                    {"customFields", {{"validUntil", "2030-01-31"}, {"membershipArrivals", "0"}}}},
                   {{"templateId", _activeTemplate}, {"memberId", _members[1]}, {"passType", "physical"},
                    {"redemptionValue", "04AABBCCDDEEFF"}, {"customFields", {{"validUntil", "-"}}}}}}};
    HttpReply reply = passApi("POST", "/api/pass", body);
    QCOMPARE(reply.status, 201);
    QCOMPARE(reply.json["passes"].size(), std::size_t(2));
    QCOMPARE(passesOf(_ownerUid).size(), before + 2);

    const Json digital = _owner->get("passes/" + reply.json["passes"][0]["id"].get<std::string>()).json["fields"];
    QCOMPARE(digital["userId"]["stringValue"], Json(_ownerUid));
    QCOMPARE(digital["memberId"]["stringValue"], Json(_members[0]));
    QCOMPARE(digital["templateId"]["stringValue"], Json(_activeTemplate));
    QCOMPARE(digital["templateName"]["stringValue"], Json("Gym membership"));
    QCOMPARE(digital["passType"]["stringValue"], Json("digital"));
    QCOMPARE(digital["isValid"]["booleanValue"], Json(true));
    QVERIFY(digital.contains("created"));
    QCOMPARE(digital["redemptionValue"]["stringValue"], reply.json["passes"][0]["redemptionValue"]);
    QVERIFY(digital["redemptionValue"]["stringValue"].get<std::string>().size() >= 16);
    QCOMPARE(digital["customFields"],
             Json::parse(R"({"mapValue":{"fields":{"validUntil":{"stringValue":"2030-01-31"},"membershipArrivals":{"stringValue":"0"}}}})"));
    QCOMPARE(digital["templateFields"]["mapValue"]["fields"]["email"]["stringValue"], Json("x@example.com"));
    const Json physical = _owner->get("passes/" + reply.json["passes"][1]["id"].get<std::string>()).json["fields"];
    QCOMPARE(physical["redemptionValue"]["stringValue"], Json("04AABBCCDDEEFF"));
    QCOMPARE(_owner->get("users/" + _ownerUid).json["fields"]["passCount"]["integerValue"],
             Json(std::to_string(std::stoll(countBefore["integerValue"].get<std::string>()) + 2)));

    // The validator's lookup finds the physical card by its UID.
    HttpReply lookup = _owner->runQuery(Json::parse(
        R"({"from":[{"collectionId":"passes"}],"where":{"compositeFilter":{"op":"AND","filters":[{"fieldFilter":{"field":{"fieldPath":"userId"},"op":"EQUAL","value":{"stringValue":")"
        + _ownerUid + R"("}}},{"fieldFilter":{"field":{"fieldPath":"redemptionValue"},"op":"EQUAL","value":{"stringValue":"04AABBCCDDEEFF"}}}]}}})"));
    QCOMPARE(lookup.json.size(), std::size_t(1));
}

void TestDevserverServices::refusedCreations_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");
    QTest::newRow("no key") << QByteArray() << "" << 401;
    QTest::newRow("wrong key") << QByteArray("kv_wrong") << "" << 401;
    QTest::newRow("web api key is not a pass key") << QByteArray("WEB") << "" << 401;
    QTest::newRow("unknown template") << QByteArray("ACCOUNT") << "template" << 404;
    QTest::newRow("bad pass type") << QByteArray("ACCOUNT") << "passType" << 400;
    QTest::newRow("no passes") << QByteArray("ACCOUNT") << "empty" << 400;
    QTest::newRow("duplicate card") << QByteArray("ACCOUNT") << "duplicate" << 409;
    QTest::newRow("bad member id") << QByteArray("ACCOUNT") << "member" << 400;
}

void TestDevserverServices::refusedCreations()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, change);
    QFETCH(int, code);
    if (key == "WEB")
        key = QByteArray::fromStdString(_account["webApiKey"]);
    Json good = {{"templateId", _activeTemplate}, {"memberId", _members[2]}, {"passType", "digital"}};
    Json bad = good;
    if (change == "template")
        bad["templateId"] = "nope";
    if (change == "passType")
        bad["passType"] = "plastic";
    if (change == "member")
        bad["memberId"] = "a/b";
    if (change == "duplicate") {
        bad["passType"] = "physical";
        bad["redemptionValue"] = "04AABBCCDDEEFF";
    }
    Json passes = change == "empty" ? Json::array() : Json::array({good, bad});
    const std::size_t before = passesOf(_ownerUid).size();
    HttpReply reply = passApi("POST", "/api/pass", {{"passes", passes}, {"locale", "en"}}, key);
    QCOMPARE(reply.status, code);
    QVERIFY(reply.json["error"].is_string());
    QCOMPARE(passesOf(_ownerUid).size(), before); // not even the good entry
}

void TestDevserverServices::updatePasses()
{
    const std::string id = _account["passes"][0]["id"];
    const Json before = _owner->get("passes/" + id).json["fields"];
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"isValid", false}}, "kv_wrong").status, 401);
    QCOMPARE(_owner->get("passes/" + id).json["fields"], before);

    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"isValid", false}}).status, 200);
    QCOMPARE(_owner->get("passes/" + id).json["fields"]["isValid"]["booleanValue"], Json(false));
    HttpReply renewed = passApi("PATCH", "/api/pass/",
                                {{"id", id},
                                 {"customFields", {{"validUntil", "2031-05-01T00:00:00.000"}, {"membershipArrivals", "1"}}},
                                 {"validUntil", "2031-05-01T00:00:00.000"}});
    QCOMPARE(renewed.status, 200);
    const Json after = _owner->get("passes/" + id).json["fields"];
    QCOMPARE(after["customFields"]["mapValue"]["fields"]["membershipArrivals"]["stringValue"], Json("1"));
    QCOMPARE(after["validUntil"]["stringValue"], Json("2031-05-01T00:00:00.000"));
    QCOMPARE(after["redemptionValue"], before["redemptionValue"]);
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", "missing"}, {"isValid", true}}).status, 404);
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}}).status, 400);
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"isValid", "yes"}}).status, 400);
    QCOMPARE(passApi("PUT", "/api/pass", {{"id", id}}).status, 404);
}

// The "customFields" given are laid over the stored ones, key by key: a freeze (the whole map)
// changes its two dates, a renewal (only the membership keys, "membershipType" null) keeps the
// enrolment values; nothing else changes; the change is read only as JSON.
void TestDevserverServices::freezeChanges()
{
    const std::string id = _account["passes"][1]["id"];
    const Json before = _owner->get("passes/" + id).json["fields"];
    const Json frozen = {{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}};

    TestHttp::Headers plainText{{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])},
                                {"Content-Type", "text/plain"}};
    HttpReply refused = _owner->http().send(
        "PATCH", _server.baseUrl() + "/api/pass",
        QByteArray::fromStdString(Json{{"id", id}, {"customFields", frozen}}.dump()), plainText);
    QCOMPARE(refused.status, 415);
    QCOMPARE(refused.json["error"], Json("Content-Type must be application/json"));
    QCOMPARE(_owner->get("passes/" + id).json["fields"], before);

    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"customFields", frozen}}).status, 200);
    Json after = _owner->get("passes/" + id).json["fields"];
    Json expected = before["customFields"]["mapValue"].value("fields", Json::object());
    expected["validFrom"] = {{"stringValue", "2025-03-11"}};
    expected["validUntil"] = {{"stringValue", "2025-04-10"}};
    QCOMPARE(after["customFields"]["mapValue"]["fields"], expected);
    for (const char *kept : {"userId", "memberId", "redemptionValue", "isValid", "templateId"})
        QVERIFY2(after[kept] == before[kept], kept);

    const Json enrolled = {{"shoeSize", "42"}, {"membershipType", "Gold"}};
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"customFields", enrolled}}).status, 200);
    const Json renewal = {{"membershipType", nullptr}, {"membershipArrivals", "-"},
                          {"validUntil", "2025-06-10T00:00:00.000"}};
    QCOMPARE(passApi("PATCH", "/api/pass", {{"id", id}, {"customFields", renewal}}).status, 200);
    const Json renewed = _owner->get("passes/" + id).json["fields"]["customFields"]["mapValue"]["fields"];
    QCOMPARE(renewed["shoeSize"], Json({{"stringValue", "42"}}));
    QCOMPARE(renewed["validFrom"], Json({{"stringValue", "2025-03-11"}}));
    QCOMPARE(renewed["membershipType"], Json({{"nullValue", nullptr}}));
    QCOMPARE(renewed["validUntil"], Json({{"stringValue", "2025-06-10T00:00:00.000"}}));
}

void TestDevserverServices::templateNotification()
{
    const QString path = QString::fromStdString("/api/template/" + _activeTemplate + "/notification");
    HttpReply sent = passApi("POST", path, {{"title", "Closed Monday"}, {"content", " See you Tuesday "}});
    QVERIFY(sent.status == 200 || sent.status == 201);
    QCOMPARE(passApi("POST", path, {{"title", "x"}, {"content", "y"}}, "kv_wrong").status, 401);
    QCOMPARE(passApi("POST", path, {{"title", "only a title"}}).status, 400);
    QCOMPARE(passApi("POST", "/api/template/unknown/notification", {{"title", "a"}, {"content", "b"}}).status,
             404);
    HttpReply recorded =
        _owner->call("POST", _owner->documentsUrl("/templates/" + _activeTemplate + ":runQuery"),
                     Json{{"structuredQuery",
                           {{"from", {{{"collectionId", "notifications"}}}},
                            {"where",
                             {{"fieldFilter",
                               {{"field", {{"fieldPath", "userId"}}},
                                {"op", "EQUAL"},
                                {"value", {{"stringValue", _ownerUid}}}}}}}}}});
    QVERIFY2(recorded.status == 200, recorded.body.constData());
    QCOMPARE(recorded.json.size(), std::size_t(1));
    QCOMPARE(recorded.json[0]["document"]["fields"]["content"]["stringValue"], Json(" See you Tuesday "));
}

void TestDevserverServices::paymentMeters()
{
    const std::int64_t now = std::time(nullptr);
    Json body = {{"user", {{"displayName", "whatever the desk loaded"}}},
                 {"events", {"m_long", "m_once", "m_updates", "m_sms", "m_whatsapp", "m_viber"}},
                 {"start", now - 2 * 86400},
                 {"end", now + 60},
                 {"group", "day"}};
    HttpReply reply = passApi("POST", "/api/payment/meters", body);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.is_array() && reply.json.size() == 6);
    std::vector<std::int64_t> totals;
    for (const Json &meter : reply.json) {
        std::int64_t sum = 0;
        QVERIFY(meter.size() >= 3 && meter.size() <= 4);
        for (const Json &point : meter) {
            QVERIFY(point["start_time"].is_number_integer());
            QCOMPARE(point["start_time"].get<std::int64_t>() % 86400, std::int64_t(0));
            sum += point["aggregated_value"].get<std::int64_t>();
        }
        totals.push_back(sum);
    }
    // Every pass of the account was created within the range, none of them for one visit; the
    // seeded scans are two; one digital pass was sent through WhatsApp.
    QCOMPARE(totals[0], static_cast<std::int64_t>(passesOf(_ownerUid).size()));
    QCOMPARE(totals[1], std::int64_t(0));
    QCOMPARE(totals[2], std::int64_t(2));
    QCOMPARE((std::vector<std::int64_t>(totals.begin() + 3, totals.end())),
             (std::vector<std::int64_t>{0, 1, 0}));

    body["events"] = {"m_long"};
    body["start"] = now + 86400 * 10;
    HttpReply later = passApi("POST", "/api/payment/meters", body);
    QCOMPARE(later.status, 400); // a range that ends before it starts
    QCOMPARE(passApi("POST", "/api/payment/meters", body, "").status, 401);
}

// The meters count by the truncated second of each time, integer milliseconds or a timestamp,
// within start .. end; times just outside, doubles and passes of another range stay out. Day
// buckets are the UTC days of the range.
void TestDevserverServices::paymentMetersRange()
{
    const std::int64_t start = 1704067200; // 2024-01-01T00:00:00Z, long before the seeded data
    const std::int64_t end = start + 2 * 86400 - 1;
    auto integer = [](std::int64_t v) { return Json{{"integerValue", std::to_string(v)}}; };
    auto timestamp = [](const char *t) { return Json{{"timestampValue", t}}; };
    struct Case {
        const char *name;
        Json time;
        int day; // the day of the range it counts on, or -1
    };
    const std::vector<Case> scans = {
        {"first millisecond", integer(start * 1000), 0},
        {"a millisecond before", integer(start * 1000 - 1), -1},
        {"last millisecond", integer(end * 1000 + 999), 1},
        {"a millisecond after", integer((end + 1) * 1000), -1},
        {"second day", integer((start + 86400) * 1000 + 5), 1},
        {"timestamp at the start", timestamp("2024-01-01T00:00:00Z"), 0},
        {"timestamp at the end", timestamp("2024-01-02T23:59:59.999999999Z"), 1},
        {"timestamp before", timestamp("2023-12-31T23:59:59.5Z"), -1},
        {"timestamp after", timestamp("2024-01-03T00:00:00Z"), -1},
        {"a double", Json{{"doubleValue", double(start * 1000 + 7)}}, -1},
    };
    std::vector<std::int64_t> expected(2, 0);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        HttpReply put = _owner->put("scan_events/range" + std::to_string(i),
                                    {{"userId", {{"stringValue", _ownerUid}}},
                                     {"passId", {{"stringValue", "p"}}},
                                     {"scanTime", scans[i].time}});
        QVERIFY2(put.status == 200, scans[i].name);
        if (scans[i].day >= 0)
            ++expected[std::size_t(scans[i].day)];
    }
    auto pass = [&](const std::string &id, const Json &created, const char *maxArrivals) {
        Json custom = {{"membershipMaxArrivals", {{"stringValue", maxArrivals}}}};
        HttpReply put = _owner->put("passes/" + id,
                                    {{"userId", {{"stringValue", _ownerUid}}},
                                     {"created", created},
                                     {"customFields", {{"mapValue", {{"fields", custom}}}}}});
        QCOMPARE(put.status, 200);
    };
    pass("rangeLong", integer(start * 1000 + 1), "-");
    pass("rangeOnce", timestamp("2024-01-02T10:00:00Z"), "1");
    pass("rangeBefore", integer(start * 1000 - 1), "-");
    // Out of both pass meters, not taken from the long-term one for being of one visit.
    pass("rangeDouble", Json{{"doubleValue", double(start * 1000 + 9)}}, "1");

    Json body = {{"user", Json::object()},
                 {"events", {"m_long", "m_once", "m_updates"}},
                 {"start", start},
                 {"end", end},
                 {"group", "day"}};
    HttpReply reply = passApi("POST", "/api/payment/meters", body);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.size(), std::size_t(3));
    // Each day's value, or -1 for a point that does not start its day.
    auto perDay = [&](std::size_t meter) {
        std::vector<std::int64_t> days;
        for (const Json &point : reply.json[meter]) {
            const bool onDay = point["start_time"].get<std::int64_t>()
                == start + 86400 * static_cast<std::int64_t>(days.size());
            days.push_back(onDay ? point["aggregated_value"].get<std::int64_t>() : -1);
        }
        return days;
    };
    QCOMPARE(perDay(2), expected);
    QCOMPARE(perDay(0), (std::vector<std::int64_t>{1, 0}));
    QCOMPARE(perDay(1), (std::vector<std::int64_t>{0, 1}));
}

void TestDevserverServices::paymentPortal()
{
    HttpReply portal = passApi("POST", "/api/payment/manage", {{"userId", _ownerUid}}, "");
    QCOMPARE(portal.status, 200);
    QVERIFY(portal.json["url"].get<std::string>().rfind("http://127.0.0.1:", 0) == 0);
    QCOMPARE(passApi("POST", "/api/payment/manage", {{"userId", "nobody"}}, "").status, 404);
    QCOMPARE(passApi("POST", "/api/payment/manage", Json::object(), "").status, 400);
}

HttpReply TestDevserverServices::searchMembers(const Json &body, const QByteArray &key,
                                               const QString &index)
{
    return _owner->http().send(
        "POST", _server.baseUrl() + "/1/indexes/" + index + "/query",
        QByteArray::fromStdString(body.dump()),
        {{"X-Algolia-Application-Id", "kivora-local"},
         {"X-Algolia-API-Key",
          key == "ACCOUNT"
              ? QByteArray::fromStdString(
                    _owner->get("users/" + _ownerUid).json["fields"]["searchKey"]["stringValue"])
              : key}});
}

void TestDevserverServices::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("facets"); // "owner", "owner+template", "other", "not template"
    QTest::addColumn<int>("hits");
    QTest::newRow("all of the account") << "" << "owner" << 8;
    QTest::newRow("name, any case") << "HORVAT" << "owner+template" << 1;
    QTest::newRow("two words") << "ivana hor" << "owner+template" << 1;
    QTest::newRow("e-mail") << "marko.kovac@" << "owner" << 1;
    QTest::newRow("phone") << "91123" << "owner" << 1;
    QTest::newRow("no match") << "zzzz" << "owner" << 0;
    QTest::newRow("other account") << "" << "other" << 0;
    QTest::newRow("negated facet") << "" << "not template" << 0;
    QTest::newRow("params form") << "PARAMS" << "owner" << 1;
}

void TestDevserverServices::search()
{
    QFETCH(QString, query);
    QFETCH(QString, facets);
    QFETCH(int, hits);
    Json facetFilters = Json::array();
    if (facets.startsWith("owner"))
        facetFilters.push_back("userId:" + _ownerUid);
    if (facets == "owner+template")
        facetFilters.push_back(Json::array({"templateId:" + _activeTemplate, "templateId:nope"}));
    if (facets == "other")
        facetFilters.push_back("userId:someone-else");
    if (facets == "not template") {
        facetFilters.push_back("userId:" + _ownerUid);
        facetFilters.push_back("userId:-" + _ownerUid);
    }
    Json body = {{"query", query.toStdString()}, {"facetFilters", facetFilters}};
    if (query == "PARAMS") {
        body = {{"params", "query=Ana+Babic&hitsPerPage=5&facetFilters="
                               + QUrl::toPercentEncoding(QString::fromStdString(facetFilters.dump()))
                                     .toStdString()}};
    }
    HttpReply reply = searchMembers(body);
    QVERIFY2(reply.status == 200, reply.body.constData());
    QCOMPARE(reply.json["nbHits"], Json(hits));
    QCOMPARE(reply.json["hits"].size(), std::size_t(hits));
    for (const Json &hit : reply.json["hits"]) {
        QVERIFY(std::find(_members.begin(), _members.end(), hit["objectID"].get<std::string>())
                != _members.end());
        QCOMPARE(hit["userId"], Json(_ownerUid));
    }
    for (const char *key : {"page", "nbPages", "hitsPerPage", "processingTimeMS"})
        QVERIFY2(reply.json[key].is_number_integer(), key);
    QVERIFY(reply.json["query"].is_string() && reply.json["params"].is_string());
    if (facets == "owner" && query.isEmpty()) {
        // Newest first, as the list shows them.
        QVERIFY(reply.json["hits"][0]["created"] >= reply.json["hits"][1]["created"]);
    }
}

void TestDevserverServices::searchRefusals()
{
    HttpReply wrongKey = searchMembers(Json{{"query", ""}}, "wrong");
    QCOMPARE(wrongKey.status, 403);
    QCOMPARE(wrongKey.json["status"], Json(403));
    QVERIFY(wrongKey.json["message"].is_string());
    // The project's public key is no search key; the account's key is for its members only.
    QCOMPARE(searchMembers(Json{{"facetFilters", {"userId:" + _ownerUid}}},
                           QByteArray::fromStdString(_account["webApiKey"]))
                 .status,
             403);
    QCOMPARE(searchMembers(Json{{"query", ""}}, "ACCOUNT", "guests").status, 403);
    QCOMPARE(searchMembers(Json{{"query", ""}, {"hitsPerPage", 5000}}).status, 400);
    QCOMPARE(searchMembers(Json{{"facetFilters", {{{"nested", "deeper"}}}}}).status, 400);
    HttpReply paged = searchMembers(Json{{"query", ""},
                                         {"hitsPerPage", 3},
                                         {"page", 9},
                                         {"facetFilters", {"userId:" + _ownerUid}}});
    QCOMPARE(paged.status, 200);
    QCOMPARE(paged.json["hits"], Json::array());
}

void TestDevserverServices::searchPagesAgree_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("withTemplate");
    QTest::newRow("every member") << "" << false;
    QTest::newRow("every member of the template") << "" << true;
    QTest::newRow("a word of the index") << "example" << true;
    QTest::newRow("two characters, looked for in the texts") << "ic" << false;
    QTest::newRow("one character") << "a" << true;
    QTest::newRow("a short and a long word") << "an babic" << false;
    QTest::newRow("digits") << "91123" << false;
    QTest::newRow("non-ASCII capitals as written") << "ŠIMIĆ" << true;
    QTest::newRow("non-ASCII capitals are not folded") << "šimić" << true;
    QTest::newRow("a sign that folds to k elsewhere") << "kelvin" << false;
    QTest::newRow("a quote in the word") << "quote\"d" << false;
    QTest::newRow("no member") << "zzzz" << true;
}

void TestDevserverServices::searchPagesAgree()
{
    QFETCH(QString, query);
    QFETCH(bool, withTemplate);
    // Members whose texts the index could match otherwise than the full match does, one with
    // its template id in other capitals (facet values compare in any case).
    if (!_plantedSearchMembers) {
        _plantedSearchMembers = true;
        std::string upperTemplate = _activeTemplate;
        for (char &c : upperTemplate)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::vector<std::pair<std::string, std::string>> planted = {
            {"ŠIMIĆ Žana", _activeTemplate},
            {"\xe2\x84\xaa" "elvin Sign", _activeTemplate}, // U+212A KELVIN SIGN
            {"Quote\"d Person", upperTemplate},
            {"Ana Other Template", _otherTemplate}};
        for (std::size_t i = 0; i < planted.size(); ++i) {
            const Json fields = {{"name", {{"stringValue", planted[i].first}}},
                                 {"email", {{"stringValue", "planted" + std::to_string(i) + "@x.hr"}}},
                                 {"templateId", {{"stringValue", planted[i].second}}},
                                 {"userId", {{"stringValue", _ownerUid}}},
                                 {"created", {{"integerValue", std::to_string(1000 + i % 2)}}}};
            QCOMPARE(_owner->put("members/planted" + std::to_string(i), fields).status, 200);
        }
    }
    // What the search must answer, from the documents: every word (ASCII lower case) in the
    // name, e-mail or phone, and the template in any case.
    auto lower = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::vector<std::string> words;
    {
        std::istringstream split(lower(query.toStdString()));
        for (std::string w; split >> w;)
            words.push_back(w);
    }
    std::set<std::string> expected;
    for (const Json &m : documents("members")) {
        const Json &f = m["fields"];
        if (f.value("userId", Json::object()).value("stringValue", "") != _ownerUid)
            continue;
        if (withTemplate
            && lower(f.value("templateId", Json::object()).value("stringValue", ""))
                   != lower(_activeTemplate))
            continue;
        std::string text;
        for (const char *key : {"name", "email", "phone"})
            text += lower(f.value(key, Json::object()).value("stringValue", "")) + "\n";
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string &w) { return text.find(w) != std::string::npos; })) {
            const std::string name = m["name"];
            expected.insert(name.substr(name.rfind('/') + 1));
        }
    }

    // The facets the index looks up, and the same facets as groups that send each member
    // through the full match: the same hits, order, count and pages.
    Json indexed = Json::array({"userId:" + _ownerUid});
    Json readInFull = Json::array({Json::array({"userId:" + _ownerUid})});
    if (withTemplate) {
        indexed.push_back("templateId:" + _activeTemplate);
        readInFull.push_back(Json::array({"templateId:" + _activeTemplate}));
    }
    const std::string text = query.toStdString();
    HttpReply all = searchMembers(
        Json{{"query", text}, {"facetFilters", indexed}, {"hitsPerPage", 1000}});
    QCOMPARE(all.status, 200);
    const Json &every = all.json["hits"];
    const auto total = static_cast<int>(expected.size());
    QCOMPARE(all.json["nbHits"], Json(total));
    std::set<std::string> found;
    for (const Json &hit : every)
        found.insert(hit["objectID"].get<std::string>());
    QCOMPARE(found, expected);
    for (std::size_t i = 1; i < every.size(); ++i) {
        const Json &a = every[i - 1];
        const Json &b = every[i];
        QVERIFY(a["created"] > b["created"]
                || (a["created"] == b["created"] && a["objectID"] < b["objectID"]));
    }
    for (int perPage : {1, 3, 8}) {
        Json joined = Json::array();
        for (int page = 0; page <= total / perPage + 1; ++page) {
            HttpReply pages[2];
            int i = 0;
            for (const Json &facets : {indexed, readInFull})
                pages[i++] = searchMembers(Json{{"query", text},
                                                {"facetFilters", facets},
                                                {"hitsPerPage", perPage},
                                                {"page", page}});
            QCOMPARE(pages[0].status, 200);
            QCOMPARE(pages[1].status, 200);
            for (const char *key : {"hits", "nbHits", "nbPages", "page"})
                QCOMPARE(pages[0].json[key], pages[1].json[key]);
            QCOMPARE(pages[0].json["nbHits"], Json(total));
            QCOMPARE(pages[0].json["nbPages"], Json((total + perPage - 1) / perPage));
            for (const Json &hit : pages[0].json["hits"])
                joined.push_back(hit);
        }
        QCOMPARE(joined, every);
    }
}

void TestDevserverServices::usageOnRequest()
{
    // --help answers with every option, on standard output, and ends well; an unknown option
    // is refused with the same usage.
    QProcess help;
    help.start(DevServerProcess::program(), {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitStatus(), QProcess::NormalExit);
    QCOMPARE(help.exitCode(), 0);
    const QByteArray usage = help.readAllStandardOutput();
    for (const char *option :
         {"--data", "--port", "--seed-demo", "--project", "--web-api-key", "--token-lifetime",
          "--refresh-token-lifetime", "--test-open-rules", "--test-faults", "--help"})
        QVERIFY2(usage.contains(option), option);
    QProcess unknown;
    unknown.start(DevServerProcess::program(), {"--frobnicate"});
    QVERIFY(unknown.waitForFinished(10000));
    QCOMPARE(unknown.exitCode(), 2);
    const QByteArray refusal = unknown.readAllStandardError();
    QVERIFY2(refusal.contains("unknown argument --frobnicate"), refusal.constData());
    QVERIFY(refusal.contains("--refresh-token-lifetime"));
}

QTEST_GUILESS_MAIN(TestDevserverServices)
#include "tst_devserver_services.moc"
