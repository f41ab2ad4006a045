// The local backend's ordered index and index counts against its plain scan: the same
// documents in "members" (served by the index on userId and created) and in "q" (no index)
// must give the same pages for every direction, limit and cursor, across value types, ties,
// writes and deletes; a document whose order value has no order key sends the account back to
// the scan. Counts of equalities match the documents.
#include "devserver_harness.h"

#include <QTest>

namespace {

// Values of "created" in the store's order, ties included; each has an order key.
const char *kCreated[] = {
    R"({"nullValue":null})",
    R"({"booleanValue":true})",
    R"({"doubleValue":"NaN"})",
    R"({"integerValue":"-5"})",
    R"({"integerValue":"1"})",
    R"({"doubleValue":1.0})",
    R"({"doubleValue":1.5})",
    R"({"integerValue":"1767225600000"})",
    R"({"integerValue":"1767225600000"})",
    R"({"integerValue":"9007199254740993"})",
    R"({"doubleValue":9007199254740992.0})",
    R"({"timestampValue":"2024-01-01T00:00:00Z"})",
    R"({"stringValue":"a"})",
    R"({"bytesValue":"AQI="})",
};

// Wraps v as a store string value.
Json text(const std::string &v)
{
    return {{"stringValue", v}};
}

} // namespace

class TestMembersIndex : public QObject
{
    Q_OBJECT

    // The store protocol without rules: "q" has no rule, and the pages compare in one account.
    DevServerProcess _server{
        {"--project", kTestProject, "--web-api-key", kTestWebApiKey, "--test-open-rules"}};
    std::unique_ptr<StoreClient> _client;

    // True only when the store answers 200.
    bool put(const std::string &collection, const std::string &id, const Json &fields)
    {
        return _client->put(collection + "/" + id, fields).status == 200;
    }

    // Writes the same document to both collections; && skips "q" when the "members" write fails.
    bool putBoth(const std::string &id, const Json &fields)
    {
        return put("members", id, fields) && put("q", id, fields);
    }

    // The ids of a page of `collection`: userId "u1", ordered by created.
    QStringList page(const std::string &collection, const char *direction, int limit,
                     const Json &startAt, bool before)
    {
        // Both collections get this exact query, so any difference between the pages comes from
        // the index.
        Json query = {{"from", Json::array({{{"collectionId", collection}}})},
                      {"where",
                       {{"fieldFilter",
                         {{"field", {{"fieldPath", "userId"}}},
                          {"op", "EQUAL"},
                          {"value", text("u1")}}}}},
                      {"orderBy", Json::array({{{"field", {{"fieldPath", "created"}}},
                                                {"direction", direction}}})}};
        // A limit of 0 leaves the query without a limit.
        if (limit > 0)
            query["limit"] = limit;
        // Reference values are given as short ids and expanded per collection, e.g. "m07" becomes
        // the full name of members/m07 or q/m07, because names differ between the collections.
        if (!startAt.is_null()) {
            Json values = startAt;
            for (auto &v : values)
                if (v.contains("referenceValue"))
                    v["referenceValue"] = _client->name(collection + "/"
                                                        + v["referenceValue"].get<std::string>());
            query["startAt"] = {{"values", values}, {"before", before}};
        }
        HttpReply reply = _client->runQuery(query);
        QStringList ids;
        if (reply.status != 200)
            return {QStringLiteral("HTTP %1").arg(reply.status)};
        for (const Json &row : reply.json) {
            if (row.contains("document")) {
                const std::string name = row["document"]["name"].get<std::string>();
                // The id is the last segment of the document name.
                ids << QString::fromStdString(name.substr(name.rfind('/') + 1));
            }
        }
        return ids;
    }

    void compareAll()
    {
        const Json noCursor;
        // The cursors cover: none; the m07/m08 tie broken by name; integer 1 before and after,
        // which ties numerically with double 1.0; and the last value "a" with m12 before.
        const std::vector<std::pair<Json, bool>> cursors = {
            {noCursor, false},
            {Json::array({Json::parse(R"({"integerValue":"1767225600000"})"),
                          {{"referenceValue", "m07"}}}),
             false},
            {Json::array({Json::parse(R"({"integerValue":"1"})")}), true},
            {Json::array({Json::parse(R"({"integerValue":"1"})")}), false},
            {Json::array({Json::parse(R"({"stringValue":"a"})"), {{"referenceValue", "m12"}}}),
             true},
        };
        // Each call compares 2 directions × 4 limits × 5 cursors, which is 40 pages per
        // collection.
        for (const char *direction : {"ASCENDING", "DESCENDING"}) {
            for (int limit : {0, 1, 3, 10}) {
                for (const auto &[cursor, before] : cursors) {
                    const QStringList scanned = page("q", direction, limit, cursor, before);
                    const QStringList indexed = page("members", direction, limit, cursor, before);
                    // Prints the failing combination first, because QCOMPARE stops the test at the
                    // first mismatch.
                    if (scanned != indexed)
                        qWarning() << direction << limit << cursor.dump().c_str() << before;
                    QCOMPARE(indexed, scanned);
                }
            }
        }
    }

    qint64 count(const char *userId)
    {
        Json body = {{"structuredAggregationQuery",
                      {{"structuredQuery",
                        {{"from", Json::array({{{"collectionId", "members"}}})},
                         {"where",
                          {{"fieldFilter",
                            {{"field", {{"fieldPath", "userId"}}},
                             {"op", "EQUAL"},
                             {"value", text(userId)}}}}}}},
                       {"aggregations", Json::array({{{"alias", "n"}, {"count", Json::object()}}})}}}};
        HttpReply reply =
            _client->call("POST", _client->documentsUrl(":runAggregationQuery"), body);
        // -1 stands for any failed or empty reply, so it can never match an expected count.
        if (reply.status != 200 || !reply.json.is_array() || reply.json.empty())
            return -1;
        return std::stoll(
            reply.json[0]["result"]["aggregateFields"]["n"]["integerValue"].get<std::string>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_server.start());
        _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, kTestWebApiKey);
        QCOMPARE(_client->signIn("index@example.com", "a long password", true).status, 200);
        int i = 0;
        for (const char *created : kCreated) {
            char id[8];
            // Ids m00..m13 follow kCreated's order, zero-padded to two digits.
            std::snprintf(id, sizeof id, "m%02d", i++);
            QVERIFY(putBoth(id, {{"userId", text("u1")}, {"created", Json::parse(created)}}));
        }
        // Another account, a member without "created" and one without "userId".
        QVERIFY(putBoth("o1", {{"userId", text("u2")}, {"created", Json::parse(kCreated[7])}}));
        QVERIFY(putBoth("o2", {{"userId", text("u1")}}));
        QVERIFY(putBoth("o3", {{"created", Json::parse(kCreated[7])}}));
    }

    void pagesMatchTheScan() { compareAll(); }

    void writesAndDeletesKeepTheIndex()
    {
        // m03 moves from integer -5 to a timestamp, and m05 moves to account u2.
        QVERIFY(putBoth("m03", {{"userId", text("u1")}, {"created", Json::parse(kCreated[11])}}));
        QVERIFY(putBoth("m05", {{"userId", text("u2")}, {"created", Json::parse(kCreated[5])}}));
        // Deleting m08 removes one side of the 1767225600000 tie, so the m07 cursor now has no tie
        // after it.
        for (const char *collection : {"members", "q"})
            QCOMPARE(_client->call("DELETE", _client->documentsUrl(std::string("/") + collection
                                                                   + "/m08"))
                         .status,
                     200);
        compareAll();
    }

    void unkeyedOrderValueFallsBackToTheScan()
    {
        // An empty map has no order key, so u1's queries go back to the scan, and x1 must still
        // appear in the pages.
        QVERIFY(putBoth("x1", {{"userId", text("u1")},
                               {"created", Json::parse(R"({"mapValue":{"fields":{}}})")}}));
        compareAll();
        QVERIFY(page("members", "ASCENDING", 0, Json(), false).contains(QStringLiteral("x1")));
    }

    void countsComeFromTheIndex()
    {
        // u1: m00..m13 without m05 (moved) and m08 (deleted), o2, x1.
        QCOMPARE(count("u1"), qint64(14));
        // u2 holds o1 and the moved m05.
        QCOMPARE(count("u2"), qint64(2));
        QCOMPARE(count("nobody"), qint64(0));
    }
};

// Unlike the member dialog tests, this file builds its own main with QTEST_MAIN.
QTEST_MAIN(TestMembersIndex)
#include "tst_members_index.moc"
