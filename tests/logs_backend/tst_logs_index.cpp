// The local backend's ordered indexes for the log pages against its plain scan: the same
// documents in "scan_events" (served by the indexes on userId, and on userId and locationId,
// ordered by scanTime) and in "q" (no index), and in "employee_sessions" (memberId, loginTime)
// and "qs", must give the same pages for ranges on the order field of every kind (one side,
// both sides, strict, empty, of another value type), with and without a location, in both
// directions, for limits, offsets and cursors, across value types, ties, writes and deletes.
// Counts over a range match too.
#include "devserver_harness.h"

#include <QTest>

namespace {

Json text(const std::string &v)
{
    return {{"stringValue", v}};
}

Json integer(long long v)
{
    return {{"integerValue", std::to_string(v)}};
}

Json filter(const std::string &field, const char *op, const Json &value)
{
    return {{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", value}}}};
}

// Values of "scanTime" in the store's order, ties included: seconds and milliseconds, doubles
// equal to integers, and values of other types a range on numbers must leave out.
const char *kScanTimes[] = {
    R"({"nullValue":null})",
    R"({"booleanValue":true})",
    R"({"doubleValue":"NaN"})",
    R"({"integerValue":"-5"})",
    R"({"integerValue":"1600000000"})",
    R"({"integerValue":"1700000000"})",
    R"({"integerValue":"1000000000000"})",
    R"({"integerValue":"1000000000001"})",
    R"({"integerValue":"1767225600000"})",
    R"({"integerValue":"1767225600000"})",
    R"({"doubleValue":1767225600000.0})",
    R"({"doubleValue":1767225600000.5})",
    R"({"integerValue":"1767225600500"})",
    R"({"integerValue":"1790000000000"})",
    R"({"timestampValue":"2024-01-01T00:00:00Z"})",
    R"({"stringValue":"1767225600000"})",
    R"({"bytesValue":"AQI="})",
};

// A range case: filters besides userId == "u1" on scan events (or memberId == "m1" on
// sessions, where "scanTime" reads "loginTime").
struct RangeCase
{
    const char *name;
    Json filters;
};

std::vector<RangeCase> rangeCases()
{
    const long long ms = 1000000000001LL;
    const long long secondsLimit = 1000000000000LL;
    const long long tie = 1767225600000LL;
    return {
        {"ms from", {filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(ms))}},
        {"ms window",
         {filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(ms)),
          filter("scanTime", "LESS_THAN_OR_EQUAL", integer(tie))}},
        {"seconds to", {filter("scanTime", "LESS_THAN_OR_EQUAL", integer(secondsLimit))}},
        {"seconds window",
         {filter("scanTime", "LESS_THAN_OR_EQUAL", integer(secondsLimit)),
          filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(1650000000))}},
        {"strict at ties",
         {filter("scanTime", "GREATER_THAN", integer(tie)),
          filter("scanTime", "LESS_THAN", integer(1767225600500LL))}},
        {"strict below", {filter("scanTime", "LESS_THAN", integer(tie))}},
        {"double bounds",
         {filter("scanTime", "GREATER_THAN_OR_EQUAL",
                 Json::parse(R"({"doubleValue":1767225600000.0})")),
          filter("scanTime", "LESS_THAN", Json::parse(R"({"doubleValue":1.78e12})"))}},
        {"empty",
         {filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(1767225600500LL)),
          filter("scanTime", "LESS_THAN_OR_EQUAL", integer(tie))}},
        {"strings", {filter("scanTime", "GREATER_THAN_OR_EQUAL", text(""))}},
        {"timestamps",
         {filter("scanTime", "GREATER_THAN",
                 Json::parse(R"({"timestampValue":"2000-01-01T00:00:00Z"})"))}},
        {"one location", {filter("locationId", "EQUAL", text("L1"))}},
        {"one location, ms from",
         {filter("locationId", "EQUAL", text("L1")),
          filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(ms))}},
        {"one location, seconds",
         {filter("scanTime", "LESS_THAN_OR_EQUAL", integer(secondsLimit)),
          filter("locationId", "EQUAL", text("L2"))}},
        {"no location of that id",
         {filter("locationId", "EQUAL", text("L9")),
          filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(ms))}},
        {"equality on the order field too",
         {filter("scanTime", "EQUAL", integer(tie)),
          filter("scanTime", "GREATER_THAN_OR_EQUAL", integer(ms))}},
    };
}

} // namespace

class TestLogsIndex : public QObject
{
    Q_OBJECT

    // The store protocol without rules: "q" and "qs" have no rule.
    DevServerProcess _server{
        {"--project", kTestProject, "--web-api-key", kTestWebApiKey, "--test-open-rules"}};
    std::unique_ptr<StoreClient> _client;

    // Writes the event to "scan_events" and "q", and as a session of m1 / m2 (for u1 / u2)
    // to "employee_sessions" and "qs".
    bool putEvent(const std::string &id, const Json &fields)
    {
        Json session = Json::object();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == "userId")
                session["memberId"] = text(it.value()["stringValue"] == "u1" ? "m1" : "m2");
            else
                session[it.key() == "scanTime" ? "loginTime" : it.key()] = it.value();
        }
        for (const char *collection : {"scan_events", "q"})
            if (_client->put(std::string(collection) + "/" + id, fields).status != 200)
                return false;
        for (const char *collection : {"employee_sessions", "qs"})
            if (_client->put(std::string(collection) + "/" + id, session).status != 200)
                return false;
        return true;
    }

    bool removeEvent(const std::string &id)
    {
        for (const char *collection : {"scan_events", "q", "employee_sessions", "qs"})
            if (_client
                    ->call("DELETE",
                           _client->documentsUrl("/" + std::string(collection) + "/" + id))
                    .status != 200)
                return false;
        return true;
    }

    // `query` over `collection`, with "scanTime" read as "loginTime" and userId "u1" as
    // memberId "m1" for sessions, and the cursors' references named in `collection`.
    Json structured(const std::string &collection, const Json &query) const
    {
        const bool sessions = collection == "employee_sessions" || collection == "qs";
        std::string body = query.dump();
        if (sessions) {
            auto replace = [&body](const std::string &from, const std::string &to) {
                for (std::size_t at = body.find(from); at != std::string::npos;
                     at = body.find(from, at + to.size()))
                    body.replace(at, from.size(), to);
            };
            replace("\"scanTime\"", "\"loginTime\"");
            replace("\"userId\"", "\"memberId\"");
            replace("\"u1\"", "\"m1\"");
        }
        Json out = Json::parse(body);
        out["from"] = Json::array({{{"collectionId", collection}}});
        for (const char *cursor : {"startAt", "endAt"}) {
            if (!out.contains(cursor))
                continue;
            for (Json &v : out[cursor]["values"])
                if (v.contains("referenceValue"))
                    v["referenceValue"] =
                        _client->name(collection + "/" + v["referenceValue"].get<std::string>());
        }
        return out;
    }

    QStringList ids(const std::string &collection, const Json &query)
    {
        return _client->queryIds(structured(collection, query));
    }

    qint64 count(const std::string &collection, const Json &query)
    {
        return _client->count(structured(collection, query));
    }

    // Every direction, page size, offset and cursor of one case, indexed against scanned, for
    // scan events and for sessions.
    void compareCase(const RangeCase &c)
    {
        Json filters = Json::array({filter("userId", "EQUAL", text("u1"))});
        for (const Json &f : c.filters)
            filters.push_back(f);
        const Json where = {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
        const Json tie = integer(1767225600000LL);
        const std::vector<std::pair<const char *, Json>> cursors = {
            {"none", Json()},
            {"startAt after e09",
             {{"values", {tie, {{"referenceValue", "e09"}}}}, {"before", false}}},
            {"startAt before tie", {{"values", {tie}}, {"before", true}}},
            {"startAt after seconds limit",
             {{"values", {integer(1000000000000LL)}}, {"before", false}}},
            {"startAt before a string", {{"values", {text("a")}}, {"before", true}}},
            {"endAt after tie", {{"values", {tie}}, {"before", false}}},
        };
        const std::pair<int, int> pages[] = {{0, 0}, {1, 0}, {3, 0}, {10, 0}, {3, 2}};
        for (const char *direction : {"ASCENDING", "DESCENDING"}) {
            for (const auto &[limit, offset] : pages) {
                for (const auto &[cursorName, cursor] : cursors) {
                    Json query = {{"where", where},
                                  {"orderBy", Json::array({{{"field", {{"fieldPath", "scanTime"}}},
                                                            {"direction", direction}}})}};
                    if (limit > 0)
                        query["limit"] = limit;
                    if (offset > 0)
                        query["offset"] = offset;
                    if (!cursor.is_null())
                        query[std::string(cursorName).rfind("endAt", 0) == 0 ? "endAt"
                                                                             : "startAt"] = cursor;
                    for (const auto &[indexed, scanned] :
                         {std::pair{"scan_events", "q"}, std::pair{"employee_sessions", "qs"}}) {
                        const QStringList expected = ids(scanned, query);
                        const QStringList got = ids(indexed, query);
                        if (got != expected)
                            qWarning().noquote()
                                << c.name << indexed << direction << limit << offset << cursorName;
                        QCOMPARE(got, expected);
                    }
                }
            }
        }
        for (const auto &[indexed, scanned] :
             {std::pair{"scan_events", "q"}, std::pair{"employee_sessions", "qs"}}) {
            const Json query = {{"where", where}};
            QCOMPARE(count(indexed, query), count(scanned, query));
        }
    }

    void compareAll()
    {
        for (const RangeCase &c : rangeCases()) {
            compareCase(c);
            if (QTest::currentTestFailed())
                return;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_server.start());
        _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, kTestWebApiKey);
        QCOMPARE(_client->signIn("logs@example.com", "a long password", true).status, 200);
        int i = 0;
        for (const char *scanTime : kScanTimes) {
            char id[8];
            std::snprintf(id, sizeof id, "e%02d", i);
            Json fields = {{"userId", text("u1")}, {"scanTime", Json::parse(scanTime)}};
            if (i % 3 != 2)
                fields["locationId"] = text(i % 3 == 0 ? "L1" : "L2");
            QVERIFY(putEvent(id, fields));
            ++i;
        }
        // Another account at the same times and location, an event without a scan time and
        // one without an account.
        QVERIFY(putEvent("o1", {{"userId", text("u2")},
                                {"locationId", text("L1")},
                                {"scanTime", integer(1767225600000LL)}}));
        QVERIFY(putEvent("o2", {{"userId", text("u1")}, {"locationId", text("L1")}}));
        QVERIFY(
            putEvent("o3", {{"locationId", text("L1")}, {"scanTime", integer(1767225600000LL)}}));
    }

    void pagesMatchTheScan() { compareAll(); }

    void writesAndDeletesKeepTheIndexes()
    {
        // To another location, out of the location, to another account, deleted.
        QVERIFY(putEvent("e08", {{"userId", text("u1")},
                                 {"locationId", text("L2")},
                                 {"scanTime", integer(1767225600000LL)}}));
        QVERIFY(putEvent("e09", {{"userId", text("u1")}, {"scanTime", integer(1767225600000LL)}}));
        QVERIFY(putEvent("e12", {{"userId", text("u2")},
                                 {"locationId", text("L1")},
                                 {"scanTime", integer(1767225600500LL)}}));
        QVERIFY(removeEvent("e13"));
        compareAll();
    }

    void unkeyedOrderValueKeepsRangesOnTheIndex()
    {
        // A scan time without an order key: no range matches it, a list without one does.
        QVERIFY(putEvent("x1", {{"userId", text("u1")},
                                {"locationId", text("L1")},
                                {"scanTime", Json::parse(R"({"mapValue":{"fields":{}}})")}}));
        compareAll();
    }
};

QTEST_MAIN(TestLogsIndex)
#include "tst_logs_index.moc"
