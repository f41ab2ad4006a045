// The local backend's member search over an account large enough that a page is ranked by
// reading the account's rows in order until it is full (thousands of hits) or by sorting the
// few hits: against the same search with the facets in groups (each member read and matched in
// full) and against the count from the documents, before and after members move between
// templates, are deleted and get tied "created" values.
#include "devserver_harness.h"

#include <QTest>

namespace {

constexpr int kMembers = 4600;
const char *kSurnames[] = {"Horvat", "Kovac", "Babic"};

Json text(const std::string &v)
{
    return {{"stringValue", v}};
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

class TestMembersSearch : public QObject
{
    Q_OBJECT

    DevServerProcess _server{
        {"--project", kTestProject, "--web-api-key", kTestWebApiKey, "--test-open-rules"}};
    std::unique_ptr<StoreClient> _client;

    // Member i: account "u1" ("u2" for every tenth), template "t<i % 2>", created i / 2 (ties in
    // pairs, ordered by id), a timestamp for every hundredth.
    static Json member(int i, const std::string &templateId)
    {
        Json created = {{"integerValue", std::to_string(1767225600000LL + i / 2)}};
        if (i % 100 == 0)
            created = {{"timestampValue", "2026-01-01T00:00:0" + std::to_string(i % 10) + "Z"}};
        return {{"name", text("Member" + std::to_string(i) + " " + kSurnames[i % 3])},
                {"email", text("m" + std::to_string(i) + "@example.com")},
                {"templateId", text(templateId)},
                {"userId", text(i % 10 == 9 ? "u2" : "u1")},
                {"created", created}};
    }

    HttpReply search(const Json &facets, const std::string &query, int perPage, int page)
    {
        const Json body = {
            {"query", query}, {"facetFilters", facets}, {"hitsPerPage", perPage}, {"page", page}};
        return _client->http().send(
            "POST", _server.baseUrl() + "/1/indexes/members/query",
            QByteArray::fromStdString(body.dump()),
            {{"X-Algolia-Application-Id", "kivora-test"}, {"X-Algolia-API-Key", kTestWebApiKey}});
    }

    // The number of u1's members (of the template, when given) whose texts hold the word.
    int expected(const std::string &word, const std::string &templateId)
    {
        Json query = {
            {"from", Json::array({{{"collectionId", "members"}}})},
            {"where",
             {{"fieldFilter",
               {{"field", {{"fieldPath", "userId"}}}, {"op", "EQUAL"}, {"value", text("u1")}}}}}};
        HttpReply reply = _client->runQuery(query);
        int n = 0;
        for (const Json &row : reply.json) {
            if (!row.contains("document"))
                continue;
            const Json &f = row["document"]["fields"];
            // Facet values compare in any case: "t1" and "T1" name one template.
            if (!templateId.empty() &&
                lower(f["templateId"]["stringValue"].get<std::string>()) != lower(templateId))
                continue;
            const std::string texts = lower(f["name"]["stringValue"].get<std::string>() + "\n" +
                                            f["email"]["stringValue"].get<std::string>());
            n += texts.find(word) != std::string::npos;
        }
        return n;
    }

    void compareSearches()
    {
        QFETCH(QString, query);
        QFETCH(QString, templateId);
        const std::string word = query.toStdString();
        Json indexed = Json::array({"userId:u1"});
        Json readInFull = Json::array({Json::array({"userId:u1"})});
        if (!templateId.isEmpty()) {
            indexed.push_back("templateId:" + templateId.toStdString());
            readInFull.push_back(Json::array({"templateId:" + templateId.toStdString()}));
        }
        const int total = expected(word, templateId.toStdString());
        for (int perPage : {7, 1000}) {
            const int last = (total + perPage - 1) / perPage - 1;
            for (int page : {0, 1, last, last + 1}) {
                if (page < 0)
                    continue;
                HttpReply a = search(indexed, word, perPage, page);
                HttpReply b = search(readInFull, word, perPage, page);
                QCOMPARE(a.status, 200);
                QCOMPARE(b.status, 200);
                QCOMPARE(a.json["nbHits"], Json(total));
                for (const char *key : {"nbHits", "nbPages", "hits"})
                    QCOMPARE(a.json[key], b.json[key]);
                const Json &hits = a.json["hits"];
                QCOMPARE(hits.size(), std::size_t(page < last    ? perPage
                                                  : page == last ? total - last * perPage
                                                                 : 0));
                for (const Json &hit : hits)
                    QCOMPARE(hit["userId"], Json("u1"));
            }
        }
    }

    static void searchTable()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("templateId");
        QTest::newRow("every member, in order") << ""
                                                << "";
        QTest::newRow("every member of a template") << ""
                                                    << "t1";
        QTest::newRow("thousands of hits") << "member"
                                           << "";
        QTest::newRow("thousands of hits of a template") << "example"
                                                         << "t0";
        QTest::newRow("a surname, a third") << "horvat"
                                            << "";
        QTest::newRow("a few hits") << "member12"
                                    << "";
        QTest::newRow("a short word") << "9@"
                                      << "t1";
        QTest::newRow("a template in other capitals") << "babic"
                                                      << "T1";
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_server.start());
        _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, kTestWebApiKey);
        QCOMPARE(_client->signIn("search@example.com", "a long password", true).status, 200);
        Json writes = Json::array();
        for (int i = 0; i < kMembers; ++i) {
            writes.push_back({{"update",
                               {{"name", _client->name("members/s" + std::to_string(i))},
                                {"fields", member(i, "t" + std::to_string(i % 2))}}}});
            if (writes.size() == 500 || i == kMembers - 1) {
                QCOMPARE(_client->commit(writes).status, 200);
                writes = Json::array();
            }
        }
    }

    void pagesAgree_data() { searchTable(); }
    void pagesAgree() { compareSearches(); }

    // Members moved to the other template (their rows move to its range), deleted, and new ones
    // tied with old ones: the rows follow.
    void writesKeepTheRows_data() { searchTable(); }
    void writesKeepTheRows()
    {
        static bool written = false;
        if (!written) {
            written = true;
            Json writes = Json::array();
            for (int i = 0; i < 300; ++i)
                writes.push_back(
                    {{"update",
                      {{"name", _client->name("members/s" + std::to_string(i * 3))},
                       {"fields", member(i * 3, "t" + std::to_string((i * 3 + 1) % 2))}}}});
            for (int i = 0; i < 100; ++i)
                writes.push_back(
                    {{"delete", _client->name("members/s" + std::to_string(i * 7 + 1))}});
            for (int i = 0; i < 50; ++i)
                writes.push_back({{"update",
                                   {{"name", _client->name("members/z" + std::to_string(i))},
                                    {"fields", member(i * 40, "t1")}}}});
            QCOMPARE(_client->commit(writes).status, 200);
        }
        compareSearches();
    }
};

QTEST_GUILESS_MAIN(TestMembersSearch)
#include "tst_members_search.moc"
