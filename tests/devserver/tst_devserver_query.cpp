// Queries over loopback: a table of filters, orders across value types, cursors, offset and
// limit over one fixed collection, plus aggregations, projections, sub-collections and
// collection groups.
#include "devserver_harness.h"

#include <QTest>

namespace {

// d01..d17 hold "v" of every type in the store's order; d18 has no "v".
const char *kValues[] = {
    R"({"nullValue":null})",
    R"({"booleanValue":false})",
    R"({"booleanValue":true})",
    R"({"doubleValue":"NaN"})",
    R"({"integerValue":"-5"})",
    R"({"integerValue":"1"})",
    R"({"doubleValue":1.0})",
    R"({"doubleValue":1.5})",
    R"({"integerValue":"9007199254740993"})",
    R"({"timestampValue":"2024-01-01T00:00:00Z"})",
    R"({"stringValue":"a"})",
    R"({"stringValue":"b"})",
    R"({"bytesValue":"AQI="})",
    R"({"referenceValue":"projects/demo/databases/(default)/documents/q/d01"})",
    R"({"geoPointValue":{"latitude":1,"longitude":2}})",
    R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"z"}]}})",
    R"({"mapValue":{"fields":{"a":{"integerValue":"1"}}}})",
};

// Pads to two digits: 7 gives "d07" and 12 gives "d12". Names then sort as strings in the same
// order as their numbers, which the expected id lists rely on.
std::string docId(int i)
{
    return (i < 10 ? "d0" : "d") + std::to_string(i);
}

Json field(const char *path)
{
    return {{"fieldPath", path}};
}

Json where(const char *path, const char *op, const Json &value)
{
    return {{"fieldFilter", {{"field", field(path)}, {"op", op}, {"value", value}}}};
}

// An orderBy list with a single ordering on path.
Json order(const char *path, const char *direction = "ASCENDING")
{
    return Json::array({{{"field", field(path)}, {"direction", direction}}});
}

// A reference to document id in collection q. Name filters and cursors compare these against
// document names.
Json ref(const std::string &id)
{
    return {{"referenceValue", "projects/demo/databases/(default)/documents/q/" + id}};
}

// Integers are sent as decimal strings, the way the REST encoding carries integerValue.
Json integer(int v)
{
    return {{"integerValue", std::to_string(v)}};
}

} // namespace

class TestDevserverQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void queries_data();
    void queries();
    void invalidQueries_data();
    void invalidQueries();
    void aggregations();
    void projectionsAndParents();

private:
    // parent is put before ":runAggregationQuery". An empty parent aggregates at the root;
    // "/rooms/r2" aggregates under that document.
    HttpReply aggregate(const Json &query, const Json &aggregations, const std::string &parent = {});

    // The client below is built with this same test project and key.
    DevServerProcess _server{{"--test-open-rules", "--project", kTestProject, "--web-api-key", kTestWebApiKey}};
    std::unique_ptr<StoreClient> _client;
};

void TestDevserverQuery::initTestCase()
{
    QVERIFY(_server.start());
    _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, kTestWebApiKey);
    QCOMPARE(_client->signIn("query@example.com", "query-secret", true).status, 200);
    Json writes = Json::array();
    // All 18 documents are written in one commit. n is i % 4, except d18, which gets 3. g is "x"
    // for odd i and for d18, and "y" otherwise. For example, d04 gets n 0 and g "y"; d07 gets n 3
    // and g "x".
    for (int i = 1; i <= 18; ++i) {
        Json fields = {{"n", integer(i == 18 ? 3 : i % 4)},
                       {"g", {{"stringValue", i % 2 || i == 18 ? "x" : "y"}}}};
        // Only d01..d17 get v, taken from kValues in the store's type order.
        if (i <= 17)
            fields["v"] = Json::parse(kValues[i - 1]);
        writes.push_back({{"update", {{"name", _client->name("q/" + docId(i))}, {"fields", fields}}}});
    }
    QCOMPARE(_client->commit(writes).status, 200);
}

void TestDevserverQuery::queries_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, Json q, const QString &ids) {
        q["from"] = Json::array({{{"collectionId", "q"}}});
        QTest::newRow(name) << QByteArray::fromStdString(q.dump())
                            << (ids.isEmpty() ? QStringList() : ids.split(' '));
    };
    // d18 has no v, so an order on v leaves it out.
    const QString all = "d01 d02 d03 d04 d05 d06 d07 d08 d09 d10 d11 d12 d13 d14 d15 d16 d17";
    row("order across types", {{"orderBy", order("v")}}, all);
    // d06 (integer 1) and d07 (double 1.0) compare equal, so the name decides between them, also
    // descending: d07 comes before d06.
    row("descending with ties by name descending", {{"orderBy", order("v", "DESCENDING")}},
        "d17 d16 d15 d14 d13 d12 d11 d10 d09 d08 d07 d06 d05 d04 d03 d02 d01");
    row("no order: by name", {{"limit", 3}}, "d01 d02 d03");
    row("equal integer matches double", {{"where", where("v", "EQUAL", integer(1))}}, "d06 d07");
    row("equal double matches integer",
        {{"where", where("v", "EQUAL", {{"doubleValue", 1.0}})}}, "d06 d07");
    // The stored value is 9007199254740993. As a double, 9007199254740992 and 9007199254740993
    // round to the same number, so no match shows integers are compared exactly.
    row("equal big integer is exact",
        {{"where", where("v", "EQUAL", {{"integerValue", "9007199254740992"}})}}, "");
    row("equal string", {{"where", where("v", "EQUAL", {{"stringValue", "a"}})}}, "d11");
    row("equal null", {{"where", where("v", "EQUAL", {{"nullValue", nullptr}})}}, "d01");
    // NOT_EQUAL drops d06 and d07, which equal 1. It also drops null (d01) and the missing field
    // (d18).
    row("not equal: not null, ordered by the field",
        {{"where", where("v", "NOT_EQUAL", integer(1))}},
        "d02 d03 d04 d05 d08 d09 d10 d11 d12 d13 d14 d15 d16 d17");
    // Range filters stay within the value's type. Only the numbers -5, 1 and 1.0 are below 1.5,
    // and NaN (d04) is not.
    row("less than: numbers only", {{"where", where("v", "LESS_THAN", {{"doubleValue", 1.5}})}},
        "d05 d06 d07");
    row("less or equal", {{"where", where("v", "LESS_THAN_OR_EQUAL", integer(1))}}, "d05 d06 d07");
    row("greater than", {{"where", where("v", "GREATER_THAN", integer(1))}}, "d08 d09");
    row("greater or equal: strings only",
        {{"where", where("v", "GREATER_THAN_OR_EQUAL", {{"stringValue", "a"}})}}, "d11 d12");
    row("timestamp range",
        {{"where", where("v", "GREATER_THAN", {{"timestampValue", "2023-06-01T00:00:00Z"}})}},
        "d10");
    // NaN fails every range, even one above -Infinity, so d04 is absent.
    row("range never matches NaN",
        {{"where", where("v", "GREATER_THAN", {{"doubleValue", "-Infinity"}})}},
        "d05 d06 d07 d08 d09");
    // x with n >= 2 needs odd i with i % 4 == 3, which gives d03, d07, d11 and d15, plus d18 (n 3,
    // g "x"). All have n 3, so the implicit order by n leaves them in name order.
    row("and with implicit order",
        {{"where", {{"compositeFilter", {{"op", "AND"}, {"filters", {where("g", "EQUAL", {{"stringValue", "x"}}), where("n", "GREATER_THAN_OR_EQUAL", integer(2))}}}}}}},
        "d03 d07 d11 d15 d18");
    // v == "b" gives d12, and n == 0 gives d04, d08, d12 and d16. The union counts d12 once.
    row("or", {{"where", {{"compositeFilter", {{"op", "OR"}, {"filters", {where("v", "EQUAL", {{"stringValue", "b"}}), where("n", "EQUAL", integer(0))}}}}}}},
        "d04 d08 d12 d16");
    row("in", {{"where", where("v", "IN", {{"arrayValue", {{"values", {integer(1), {{"stringValue", "a"}}}}}}})}},
        "d06 d07 d11");
    // NOT_IN drops the matches of IN (d06, d07, d11), null (d01) and the missing field (d18).
    row("not in",
        {{"where", where("v", "NOT_IN", {{"arrayValue", {{"values", {integer(1), {{"stringValue", "a"}}}}}}})}},
        "d02 d03 d04 d05 d08 d09 d10 d12 d13 d14 d15 d16 d17");
    row("array contains", {{"where", where("v", "ARRAY_CONTAINS", {{"stringValue", "z"}})}}, "d16");
    // d16's array holds integer 1, which matches the listed double 1.0.
    row("array contains any",
        {{"where", where("v", "ARRAY_CONTAINS_ANY", {{"arrayValue", {{"values", {integer(7), {{"doubleValue", 1.0}}}}}}})}},
        "d16");
    row("nested field", {{"where", where("v.a", "EQUAL", integer(1))}}, "d17");
    row("is null", {{"where", {{"unaryFilter", {{"field", field("v")}, {"op", "IS_NULL"}}}}}}, "d01");
    row("is nan", {{"where", {{"unaryFilter", {{"field", field("v")}, {"op", "IS_NAN"}}}}}}, "d04");
    row("missing field never matches", {{"where", where("v", "NOT_EQUAL", {{"stringValue", "?"}})}, {"limit", 100}},
        "d02 d03 d04 d05 d06 d07 d08 d09 d10 d11 d12 d13 d14 d15 d16 d17");
    // Filters on the document name, not on v, so d18 is included.
    row("name filter", {{"where", where("__name__", "GREATER_THAN", ref("d15"))}}, "d16 d17 d18");
    row("limit", {{"orderBy", order("v")}, {"limit", 3}}, "d01 d02 d03");
    row("limit zero", {{"orderBy", order("v")}, {"limit", 0}}, "");
    row("offset", {{"orderBy", order("v")}, {"offset", 2}, {"limit", 2}}, "d03 d04");
    // before true starts at the first document whose v equals 1 and includes it.
    row("start at", {{"orderBy", order("v")}, {"startAt", {{"values", {integer(1)}}, {"before", true}}}, {"limit", 3}},
        "d06 d07 d08");
    // before false starts after every document equal to 1, which here means d06 and d07.
    row("start after", {{"orderBy", order("v")}, {"startAt", {{"values", {integer(1)}}, {"before", false}}}, {"limit", 3}},
        "d08 d09 d10");
    row("end before", {{"orderBy", order("v")}, {"startAt", {{"values", {integer(-5)}}, {"before", true}}}, {"endAt", {{"values", {integer(1)}}, {"before", true}}}},
        "d05");
    row("end at", {{"orderBy", order("v")}, {"startAt", {{"values", {integer(-5)}}, {"before", true}}}, {"endAt", {{"values", {integer(1)}}, {"before", false}}}},
        "d05 d06 d07");
    // The second cursor value is the name, which orders after v. This resumes after (1, d06) and
    // so skips d06 only.
    row("page by name cursor", {{"orderBy", order("v")}, {"startAt", {{"values", {integer(1), ref("d06")}}, {"before", false}}}, {"limit", 2}},
        "d07 d08");
    // In descending order, after "a" come the timestamp (d10) and then the big integer (d09).
    row("descending cursor", {{"orderBy", order("v", "DESCENDING")}, {"startAt", {{"values", {{{"stringValue", "a"}}}}, {"before", false}}}, {"limit", 2}},
        "d10 d09");
    // Cursors run from the smallest string to before the smallest bytes value, which covers
    // exactly the strings.
    row("cursor across types", {{"orderBy", order("v")}, {"startAt", {{"values", {{{"stringValue", ""}}}}, {"before", true}}}, {"endAt", {{"values", {{{"bytesValue", ""}}}}, {"before", true}}}},
        "d11 d12");
}

void TestDevserverQuery::queries()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expected);
    // The reply is an array of rows. Each row has a readTime, and only rows with a document add an
    // id, so an empty result gives an empty list.
    HttpReply reply = _client->runQuery(Json::parse(query.toStdString()));
    QVERIFY2(reply.status == 200, reply.body.constData());
    QStringList ids;
    for (const Json &row : reply.json) {
        QVERIFY(row.contains("readTime"));
        if (row.contains("document"))
            ids << QString::fromStdString(row["document"]["name"].get<std::string>()).section('/', -1);
    }
    QCOMPARE(ids, expected);
}

void TestDevserverQuery::invalidQueries_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("no from") << QByteArray(R"({})");
    QTest::newRow("two collections") << QByteArray(R"({"from":[{"collectionId":"a"},{"collectionId":"b"}]})");
    QTest::newRow("bad op") << QByteArray(R"({"from":[{"collectionId":"q"}],"where":{"fieldFilter":{"field":{"fieldPath":"v"},"op":"LIKE","value":{"nullValue":null}}}})");
    QTest::newRow("in without list") << QByteArray(R"({"from":[{"collectionId":"q"}],"where":{"fieldFilter":{"field":{"fieldPath":"v"},"op":"IN","value":{"integerValue":"1"}}}})");
    QTest::newRow("empty composite") << QByteArray(R"({"from":[{"collectionId":"q"}],"where":{"compositeFilter":{"op":"AND","filters":[]}}})");
    QTest::newRow("name with text") << QByteArray(R"({"from":[{"collectionId":"q"}],"where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"EQUAL","value":{"stringValue":"d01"}}}})");
    // With no orderBy the only order is by name, so a cursor can hold at most one value.
    QTest::newRow("too many cursor values") << QByteArray(R"({"from":[{"collectionId":"q"}],"startAt":{"values":[{"integerValue":"1"},{"integerValue":"2"}]}})");
    QTest::newRow("negative limit") << QByteArray(R"({"from":[{"collectionId":"q"}],"limit":-1})");
    QTest::newRow("unknown key") << QByteArray(R"({"from":[{"collectionId":"q"}],"having":1})");
    QTest::newRow("bad direction") << QByteArray(R"({"from":[{"collectionId":"q"}],"orderBy":[{"field":{"fieldPath":"v"},"direction":"UP"}]})");
}

void TestDevserverQuery::invalidQueries()
{
    QFETCH(QByteArray, query);
    HttpReply reply = _client->runQuery(Json::parse(query.toStdString()));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json["error"]["status"], Json("INVALID_ARGUMENT"));
}

HttpReply TestDevserverQuery::aggregate(const Json &query, const Json &aggregations,
                                        const std::string &parent)
{
    return _client->call("POST", _client->documentsUrl(parent + ":runAggregationQuery"),
                         Json{{"structuredAggregationQuery",
                               {{"structuredQuery", query}, {"aggregations", aggregations}}}});
}

void TestDevserverQuery::aggregations()
{
    const Json from = {{"from", {{{"collectionId", "q"}}}}};
    // Two counts (one capped at 5), an unaliased sum over n, and an average.
    HttpReply reply = aggregate(from, Json::parse(R"([{"alias":"all","count":{}},{"alias":"capped","count":{"upTo":"5"}},{"sum":{"field":{"fieldPath":"n"}}},{"alias":"mean","avg":{"field":{"fieldPath":"n"}}}])"));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.is_array() && reply.json.size() == 1);
    const Json &fields = reply.json[0]["result"]["aggregateFields"];
    QCOMPARE(fields["all"], Json({{"integerValue", "18"}}));
    QCOMPARE(fields["capped"], Json({{"integerValue", "5"}}));
    // n = i % 4 for d01..d17 (sum 25) and 3 for d18.
    QCOMPARE(fields["field_3"], Json({{"integerValue", "28"}}));
    // The average is over all 18 documents: 28 / 18.
    QCOMPARE(fields["mean"]["doubleValue"].get<double>(), 28.0 / 18.0);

    Json filtered = from;
    filtered["where"] = where("g", "EQUAL", {{"stringValue", "y"}});
    // Eight documents have g "y" (d02 to d16, even). The limit applies before counting, so the
    // count is 3.
    filtered["limit"] = 3;
    HttpReply limited = aggregate(filtered, Json::parse(R"([{"alias":"n","count":{}}])"));
    QCOMPARE(limited.json[0]["result"]["aggregateFields"]["n"], Json({{"integerValue", "3"}}));
    Json none = from;
    none["where"] = where("g", "EQUAL", {{"stringValue", "nobody"}});
    HttpReply empty = aggregate(none, Json::parse(R"([{"alias":"n","count":{}},{"alias":"m","avg":{"field":{"fieldPath":"n"}}}])"));
    QCOMPARE(empty.json[0]["result"]["aggregateFields"]["n"], Json({{"integerValue", "0"}}));
    // The average over no documents is null, not zero.
    QCOMPARE(empty.json[0]["result"]["aggregateFields"]["m"], Json({{"nullValue", nullptr}}));
    // Two aggregations with the same alias are refused.
    QCOMPARE(aggregate(from, Json::parse(R"([{"alias":"a","count":{}},{"alias":"a","count":{}}])")).status,
             400);
}

void TestDevserverQuery::projectionsAndParents()
{
    StoreClient &c = *_client;
    HttpReply projected = c.runQuery(Json::parse(R"({"from":[{"collectionId":"q"}],"select":{"fields":[{"fieldPath":"g"}]},"where":{"fieldFilter":{"field":{"fieldPath":"v"},"op":"EQUAL","value":{"stringValue":"a"}}}})"));
    // Only g is returned. d11 (v "a") is odd, so g is "x".
    QCOMPARE(projected.json[0]["document"]["fields"], Json::parse(R"({"g":{"stringValue":"x"}})"));

    for (const char *path : {"rooms/r1/visits/a", "rooms/r1/visits/b", "rooms/r2/visits/c", "visits/top"})
        QCOMPARE(c.put(path, {{"k", integer(1)}}).status, 200);
    // With rooms/r1 as the parent, only r1's visits a and b are returned, in name order, so the
    // second row is b.
    HttpReply sub = c.call("POST", c.documentsUrl("/rooms/r1:runQuery"),
                           Json{{"structuredQuery", {{"from", {{{"collectionId", "visits"}}}}}}});
    QCOMPARE(sub.status, 200);
    QCOMPARE(sub.json.size(), std::size_t(2));
    QCOMPARE(sub.json[1]["document"]["name"], Json(c.name("rooms/r1/visits/b")));
    // allDescendants finds visits collections at every depth, the top-level one included: four
    // documents.
    HttpReply group = c.runQuery(
        Json{{"from", {{{"collectionId", "visits"}, {"allDescendants", true}}}}});
    QCOMPARE(group.json.size(), std::size_t(4));
    HttpReply count = aggregate({{"from", {{{"collectionId", "visits"}}}}},
                                Json::parse(R"([{"alias":"n","count":{}}])"), "/rooms/r2");
    // Under rooms/r2 only c is counted.
    QCOMPARE(count.json[0]["result"]["aggregateFields"]["n"], Json({{"integerValue", "1"}}));
    // A collection is not a query parent.
    QCOMPARE(c.call("POST", c.documentsUrl("/rooms:runQuery"),
                    Json{{"structuredQuery", {{"from", {{{"collectionId", "visits"}}}}}}})
                 .status,
             404);
}

QTEST_GUILESS_MAIN(TestDevserverQuery)
#include "tst_devserver_query.moc"
