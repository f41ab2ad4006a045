// Document store protocol over loopback: every value type round-tripped, single-document calls
// with their preconditions, commit atomicity, transforms and the errors of bad requests and
// bad credentials.
#include "devserver_harness.h"

#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// The one password used for the sign-in in initTestCase; no other case uses it.
const std::string kPassword = "store-password-1";

// Returns the error's status name, such as "NOT_FOUND". It returns an empty string when the body
// is not an object holding "error", or when that error has no "status", so a comparison against a
// name fails instead of matching.
std::string status(const HttpReply &reply)
{
    if (!reply.json.is_object() || !reply.json.contains("error"))
        return "";
    return reply.json["error"].value("status", "");
}

// The status of one POST over its own loopback connection, without Qt: for a thread of the
// test's own beside the one Qt's network access runs on.
int rawPost(int port, const std::string &path, const std::string &token, const std::string &body)
{
    // A blocking IPv4 stream socket to the loopback address. SOCK_CLOEXEC keeps it out of any
    // process started later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        // A failed connect gives 0. No real HTTP status is 0, so the writer in
        // readsSeeWholeCommits counts it as a failure.
        return 0;
    }
    // The request is built by hand. "Connection: close" makes the server end the connection after
    // its reply, which is what ends the recv loop below. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE that would end the test process.
    const std::string request =
        "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // Collects the whole reply until the server closes the connection (recv gives 0) or an error
    // occurs (recv gives -1).
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The status comes from the status line only when the answer starts with "HTTP/1.1 ". For
    // "HTTP/1.1 200 OK", atoi reads from offset 9 and gives 200. Any other answer gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

} // namespace

// QtTest runs these slots in the order they are declared, against one server process and one
// signed-in client. Documents written by one case stay for the later ones, and initTestCase must
// pass before any of them can.
class TestDevserverStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void badValues_data();
    void badValues();
    void singleDocumentCalls();
    void listPages_data();
    void listPages();
    void preconditions();
    void commitIsAtomic();
    void readsSeeWholeCommits();
    void transforms();
    void badRequests_data();
    void badRequests();
    void wellFormedIdsInAnyScript();
    void credentials_data();
    void credentials();

private:
    // The "demo-key" given here is the same key the client is built with in initTestCase. The
    // "wrong api key" row of credentials sends a different key to get 400.
    DevServerProcess _server{{"--test-open-rules", "--project", kTestProject, "--web-api-key", "demo-key"}};
    // Created in initTestCase from the started server's base URL and used by every case, either
    // directly or through its http() for hand-built requests.
    std::unique_ptr<StoreClient> _client;
};

// Starts the server, builds the client and signs in with the third argument true. Each step must
// pass, because every later case uses this client's token.
void TestDevserverStore::initTestCase()
{
    QVERIFY(_server.start());
    _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, "demo-key");
    HttpReply signUp = _client->signIn("a@b.c", kPassword, true);
    QCOMPARE(signUp.status, 200);
    // The document the error cases check is still there after each bad request.
    QCOMPARE(_client->put("locations/l1", {{"name", {{"stringValue", "A"}}}}).status, 200);
}

// Each row has a value to write, the value expected back from a get, and whether an EQUAL query on
// that value must find the document.
void TestDevserverStore::valueRoundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("findable");
    // A null output means the value must come back exactly as written. For example, "int as
    // number" writes 42 and expects the string "42", while "null" expects its input unchanged.
    auto row = [](const char *name, const char *in, const char *out, bool findable = true) {
        QTest::newRow(name) << QByteArray(in) << QByteArray(out ? out : in) << findable;
    };
    row("null", R"({"nullValue":null})", nullptr);
    row("null enum", R"({"nullValue":"NULL_VALUE"})", R"({"nullValue":null})");
    row("bool", R"({"booleanValue":false})", nullptr);
    row("int64 max", R"({"integerValue":"9223372036854775807"})", nullptr);
    row("int64 min", R"({"integerValue":"-9223372036854775808"})", nullptr);
    row("int as number", R"({"integerValue":42})", R"({"integerValue":"42"})");
    row("double", R"({"doubleValue":0.1})", nullptr);
    row("double extreme", R"({"doubleValue":1.7976931348623157e308})", nullptr);
    row("double tiny", R"({"doubleValue":5e-324})", nullptr);
    // The expected text 3.0 marks that an integral double is still read back as a double.
    row("double integral", R"({"doubleValue":3})", R"({"doubleValue":3.0})");
    row("NaN", R"({"doubleValue":"NaN"})", nullptr, false);
    row("infinity", R"({"doubleValue":"-Infinity"})", nullptr);
    row("timestamp nanos", R"({"timestampValue":"2024-05-02T08:15:30.123456789Z"})", nullptr);
    row("timestamp millis", R"({"timestampValue":"2024-05-02T08:15:30.120Z"})",
        R"({"timestampValue":"2024-05-02T08:15:30.120Z"})");
    // The offset is folded into UTC with millisecond digits: 10:15:30.5 at +02:00 reads back as
    // 08:15:30.500Z.
    row("timestamp offset", R"({"timestampValue":"2024-05-02T10:15:30.5+02:00"})",
        R"({"timestampValue":"2024-05-02T08:15:30.500Z"})");
    row("timestamp range", R"({"timestampValue":"0001-01-01T00:00:00Z"})", nullptr);
    row("string", R"({"stringValue":"Žuti kišobran ☂ \u0000 end"})", nullptr);
    row("bytes", R"({"bytesValue":"AAEC/w=="})", nullptr, false);
    // The URL-safe alphabet without padding ('_', no '=') reads back in the standard alphabet with
    // '=' padding.
    row("bytes url-safe", R"({"bytesValue":"AAEC_w"})", R"({"bytesValue":"AAEC/w=="})", false);
    row("reference", R"({"referenceValue":"projects/demo/databases/(default)/documents/rooms/r4"})",
        nullptr);
    row("geo point", R"({"geoPointValue":{"latitude":52.37,"longitude":4.89}})", nullptr, false);
    row("empty array", R"({"arrayValue":{}})", nullptr, false);
    row("empty map", R"({"mapValue":{}})", nullptr, false);
    row("nested", R"({"mapValue":{"fields":{"list":{"arrayValue":{"values":[{"mapValue":{"fields":{"deep":{"integerValue":"-1"}}}},{"nullValue":null}]}},"empty":{"mapValue":{}}}}})",
        nullptr, false);
}

// Writes one field "v", compares the stored field with the expected form, then, for findable rows,
// queries the row's collection for v EQUAL the original input. It expects exactly one hit, named
// by the document's full resource name.
void TestDevserverStore::valueRoundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(bool, findable);
    StoreClient &c = *_client;
    // One collection per row, so that equal values of other rows are not found.
    const std::string collection = "values" + std::to_string(qHash(QByteArray(QTest::currentDataTag())));
    const std::string id = "d";
    const Json in = Json::parse(input.toStdString());
    HttpReply put = c.put(collection + "/" + id, {{"v", in}});
    QCOMPARE(put.status, 200);
    // This compares against expected, not input, so every normalisation listed in the data rows is
    // checked here.
    QCOMPARE(c.get(collection + "/" + id).json["fields"]["v"], Json::parse(expected.toStdString()));
    if (findable) {
        HttpReply found = c.runQuery(
            {{"from", {{{"collectionId", collection}}}},
             {"where", {{"fieldFilter", {{"field", {{"fieldPath", "v"}}}, {"op", "EQUAL"},
                                         {"value", in}}}}}});
        QCOMPARE(found.status, 200);
        QCOMPARE(found.json.size(), std::size_t(1));
        QCOMPARE(found.json[0]["document"]["name"], Json(c.name(collection + "/" + id)));
    }
}

void TestDevserverStore::badValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("two kinds") << QByteArray(R"({"stringValue":"a","integerValue":"1"})");
    QTest::newRow("no kind") << QByteArray(R"({})");
    QTest::newRow("unknown kind") << QByteArray(R"({"decimalValue":"1"})");
    QTest::newRow("not an object") << QByteArray(R"("text")");
    QTest::newRow("integer text") << QByteArray(R"({"integerValue":"12x"})");
    // One above the int64 maximum that the "int64 max" row of valueRoundTrip accepts.
    QTest::newRow("integer overflow") << QByteArray(R"({"integerValue":"9223372036854775808"})");
    QTest::newRow("integer as double") << QByteArray(R"({"integerValue":1.5})");
    QTest::newRow("bad month") << QByteArray(R"({"timestampValue":"2024-13-01T00:00:00Z"})");
    // Ten fractional digits, one more than the nine of the accepted "timestamp nanos" row.
    QTest::newRow("ten digits") << QByteArray(R"({"timestampValue":"2024-01-01T00:00:00.1234567891Z"})");
    QTest::newRow("no zone") << QByteArray(R"({"timestampValue":"2024-01-01T00:00:00"})");
    QTest::newRow("bad base64") << QByteArray(R"({"bytesValue":"***"})");
    QTest::newRow("array in array") << QByteArray(R"({"arrayValue":{"values":[{"arrayValue":{}}]}})");
    QTest::newRow("foreign reference") << QByteArray(R"({"referenceValue":"projects/other/databases/(default)/documents/a/b"})");
    QTest::newRow("reserved field") << QByteArray(R"({"mapValue":{"fields":{"__x__":{"nullValue":null}}}})");
    // A latitude outside the range -90 to 90.
    QTest::newRow("latitude") << QByteArray(R"({"geoPointValue":{"latitude":91,"longitude":0}})");
    QTest::newRow("bool as text") << QByteArray(R"({"booleanValue":"true"})");
}

// Each row puts the bad value into the second write of a two-write commit. The commit must fail
// with 400, INVALID_ARGUMENT and error code 400.
void TestDevserverStore::badValues()
{
    QFETCH(QByteArray, value);
    StoreClient &c = *_client;
    // The good write before the bad one must not land either.
    HttpReply reply = c.commit(Json::array(
        {{{"update", {{"name", c.name("bad/first")}, {"fields", {{"ok", {{"booleanValue", true}}}}}}}},
         {{"update", {{"name", c.name("bad/second")},
                      {"fields", {{"v", Json::parse(value.toStdString())}}}}}}}));
    QCOMPARE(reply.status, 400);
    QCOMPARE(status(reply), std::string("INVALID_ARGUMENT"));
    QCOMPARE(reply.json["error"]["code"], Json(400));
    // Both documents must be absent afterwards. Every row uses the same two names, so a good first
    // write that landed in any row would make this row fail.
    QCOMPARE(c.get("bad/first").status, 404);
    QCOMPARE(c.get("bad/second").status, 404);
}

// Covers the one-document endpoints in turn: create with and without an id, masked reads, masked
// and unmasked patches, deletes and paging over the same "guests" collection. Later steps depend
// on the documents earlier steps left.
void TestDevserverStore::singleDocumentCalls()
{
    StoreClient &c = *_client;
    const Json fields = Json::parse(R"({"lastName":{"stringValue":"Okafor"},"phone":{"stringValue":"+31 6"},"address":{"mapValue":{"fields":{"city":{"stringValue":"Delft"},"zip":{"stringValue":"2611"}}}}})");
    HttpReply created = c.call("POST", c.documentsUrl("/guests?documentId=g1"),
                               Json{{"fields", fields}});
    QCOMPARE(created.status, 200);
    QCOMPARE(created.json["name"], Json(c.name("guests/g1")));
    // A fresh document has equal create and update times.
    QCOMPARE(created.json["createTime"], created.json["updateTime"]);
    // A second create with the same documentId is refused with 409.
    QCOMPARE(c.call("POST", c.documentsUrl("/guests?documentId=g1"), Json{{"fields", fields}}).status,
             409);
    HttpReply generated = c.call("POST", c.documentsUrl("/guests"), Json::object());
    QCOMPARE(generated.status, 200);
    const std::string generatedName = generated.json["name"];
    // With no documentId, the server makes up the id: the name is the "guests/" resource prefix
    // plus 20 characters.
    QCOMPARE(generatedName.size(), c.name("guests/").size() + 20);
    // An empty body creates a document that has no "fields" key at all.
    QVERIFY(!generated.json.contains("fields"));
    // A sub-collection under g1 can be created by path; v7 is what the delete below leaves behind.
    HttpReply sub = c.call("POST", c.documentsUrl("/guests/g1/visits?documentId=v7"),
                           Json{{"fields", {{"n", {{"integerValue", "1"}}}}}});
    QCOMPARE(sub.json["name"], Json(c.name("guests/g1/visits/v7")));

    HttpReply masked = c.call("GET", c.documentsUrl("/guests/g1?mask.fieldPaths=lastName"
                                                    "&mask.fieldPaths=address.city"));
    // A nested mask path keeps only the named leaf: address keeps city and drops zip, and phone is
    // left out.
    QCOMPARE(masked.json["fields"], Json::parse(R"({"lastName":{"stringValue":"Okafor"},"address":{"mapValue":{"fields":{"city":{"stringValue":"Delft"}}}}})"));

    // A mask sets what the body has and deletes what it lacks; the rest stays.
    HttpReply patched = c.call(
        "PATCH", c.documentsUrl("/guests/g1?updateMask.fieldPaths=address.city"
                                "&updateMask.fieldPaths=phone&currentDocument.exists=true"),
        Json{{"fields", {{"address", {{"mapValue", {{"fields", {{"city", {{"stringValue", "Leiden"}}}}}}}}}}}});
    QCOMPARE(patched.status, 200);
    // Worked through: phone is in the mask but missing from the body, so it is deleted.
    // address.city is in both, so it becomes "Leiden". zip and lastName are outside the mask, so
    // they stay.
    QCOMPARE(patched.json["fields"], Json::parse(R"({"lastName":{"stringValue":"Okafor"},"address":{"mapValue":{"fields":{"city":{"stringValue":"Leiden"},"zip":{"stringValue":"2611"}}}}})"));
    // The update times are compared as JSON strings, so this is an ordering of their text.
    QVERIFY(patched.json["updateTime"] > created.json["updateTime"]);

    // Without a mask the body replaces the document; through the method override as well.
    HttpReply replaced = c.http().send(
        "POST", c.documentsUrl("/guests/g1"),
        QByteArray(R"({"fields":{"only":{"booleanValue":true}}})"),
        {{"Authorization", QByteArray::fromStdString("Bearer " + c.token())},
         {"X-HTTP-Method-Override", "PATCH"}});
    QCOMPARE(replaced.status, 200);
    QCOMPARE(c.get("guests/g1").json["fields"], Json::parse(R"({"only":{"booleanValue":true}})"));
    // A PATCH without a precondition on a missing document creates it.
    QCOMPARE(c.call("PATCH", c.documentsUrl("/guests/new1"), Json{{"fields", fields}}).status, 200);

    HttpReply missing = c.get("guests/zz");
    QCOMPARE(missing.status, 404);
    QCOMPARE(status(missing), std::string("NOT_FOUND"));
    // A delete answers with an empty JSON object.
    QCOMPARE(c.call("DELETE", c.documentsUrl("/guests/g1")).json, Json::object());
    QCOMPARE(c.get("guests/g1").status, 404);
    QCOMPARE(c.get("guests/g1/visits/v7").status, 200); // sub-collections stay
    // Deleting an already absent document without a precondition still succeeds.
    QCOMPARE(c.call("DELETE", c.documentsUrl("/guests/g1")).status, 200);

    // "guests" now holds two documents, the generated one and new1. g1 is gone and v7 sits in a
    // sub-collection, so the list gives one document, then one more with no further token.
    HttpReply list = c.call("GET", c.documentsUrl("/guests?pageSize=1"));
    QCOMPARE(list.status, 200);
    QCOMPARE(list.json["documents"].size(), std::size_t(1));
    HttpReply rest = c.call("GET", c.documentsUrl("/guests?pageSize=5&pageToken=")
                                       + QString::fromStdString(list.json["nextPageToken"]));
    QCOMPARE(rest.json["documents"].size(), std::size_t(1));
    QVERIFY(!rest.json.contains("nextPageToken"));
    // Listing an empty collection gives {} with no "documents" key.
    QCOMPARE(c.call("GET", c.documentsUrl("/nothing")).json, Json::object());
}

void TestDevserverStore::listPages_data()
{
    // Ids whose name order is the byte order, and a sub-collection's document that a list of
    // the collection never gives. A page token names the path the page follows.
    QTest::addColumn<int>("pageSize");
    // A document path that listPages encodes into a page token; the rows below expect the list to
    // resume just after that path.
    QTest::addColumn<std::string>("after"); // "" = no token
    QTest::addColumn<std::vector<std::string>>("expected");
    // In byte order: 'B' (0x42) sorts before 'a' (0x61), "a" is a prefix of "a-1", '-' (0x2D)
    // sorts before '0' (0x30), and '~' (0x7E) sorts above every letter.
    const std::vector<std::string> all = {"B", "a", "a-1", "a0", "b", "~"};
    QTest::newRow("every page of two") << 2 << std::string() << all;
    QTest::newRow("one page of all") << 10 << std::string() << all;
    QTest::newRow("after a document")
        << 10 << std::string("pages/a") << std::vector<std::string>{"a-1", "a0", "b", "~"};
    // Paths are compared segment by segment. Plain byte order would put "pages/a-1" before this
    // token, because '-' sorts below '/'. By segments, "a" comes before "a-1", so a-1 is still
    // returned, here over pages of three and one.
    QTest::newRow("after a path below a document")
        << 3 << std::string("pages/a/sub/x") << std::vector<std::string>{"a-1", "a0", "b", "~"};
    QTest::newRow("after the last") << 10 << std::string("pages/~") << std::vector<std::string>{};
    // The collection's own path sorts before all of its documents, so every document follows it.
    QTest::newRow("after the collection itself") << 4 << std::string("pages") << all;
    // The first segment "pagea" sorts before "pages", so nothing is skipped. "pagez" in the next
    // row sorts after it, so nothing is left.
    QTest::newRow("a token before the collection") << 10 << std::string("pagea/x") << all;
    QTest::newRow("a token after the collection")
        << 10 << std::string("pagez/a") << std::vector<std::string>{};
}

// Every row repeats the same six puts and the sub-collection put. It then follows nextPageToken
// from the optional starting token and collects the last path segment of every listed name.
void TestDevserverStore::listPages()
{
    QFETCH(int, pageSize);
    QFETCH(std::string, after);
    QFETCH(std::vector<std::string>, expected);
    StoreClient &c = *_client;
    for (const char *id : {"a", "b", "B", "a0", "a-1", "~"})
        QCOMPARE(c.put(std::string("pages/") + id, {{"n", {{"integerValue", "1"}}}}).status, 200);
    QCOMPARE(c.put("pages/a/sub/x", {{"n", {{"integerValue", "1"}}}}).status, 200);
    // The token is the path in base64url without '=' padding; an empty path means the first
    // request carries no token.
    std::string token =
        after.empty()
            ? std::string()
            : QByteArray::fromStdString(after)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                  .toStdString();
    std::vector<std::string> ids;
    // Ten requests bound the walk. Six documents in pages of two need only three.
    for (int page = 0; page < 10; ++page) {
        QString url = c.documentsUrl("/pages?pageSize=" + std::to_string(pageSize));
        if (!token.empty())
            url += "&pageToken=" + QString::fromStdString(token);
        HttpReply reply = c.call("GET", url);
        QCOMPARE(reply.status, 200);
        const Json documents = reply.json.value("documents", Json::array());
        QVERIFY(static_cast<int>(documents.size()) <= pageSize);
        for (const Json &doc : documents) {
            const std::string name = doc["name"];
            ids.push_back(name.substr(name.rfind('/') + 1));
        }
        if (!reply.json.contains("nextPageToken"))
            break;
        QCOMPARE(static_cast<int>(documents.size()), pageSize);
        token = reply.json["nextPageToken"];
    }
    QCOMPARE(ids, expected);
}

// Preconditions are checked through commit writes, PATCH and DELETE: a stale updateTime, one that
// the test's own update then makes stale, exists=true on a missing document and exists=false on an
// existing one.
void TestDevserverStore::preconditions()
{
    StoreClient &c = *_client;
    QCOMPARE(c.put("pre/a", {{"n", {{"integerValue", "1"}}}}).status, 200);
    // The exact updateTime text from a read is sent back as the precondition.
    const std::string time = c.get("pre/a").json["updateTime"];
    auto update = [&](const Json &precondition) {
        return c.commit(Json::array({{{"update", {{"name", c.name("pre/a")},
                                                  {"fields", {{"n", {{"integerValue", "2"}}}}}}},
                                      {"currentDocument", precondition}}}));
    };
    // A failed updateTime precondition gives HTTP 400 with status FAILED_PRECONDITION.
    QCOMPARE(update({{"updateTime", "2001-01-01T00:00:00Z"}}).status, 400);
    QCOMPARE(status(update({{"updateTime", "2001-01-01T00:00:00Z"}})),
             std::string("FAILED_PRECONDITION"));
    QCOMPARE(c.get("pre/a").json["fields"]["n"], Json({{"integerValue", "1"}}));
    QCOMPARE(update({{"updateTime", time}}).status, 200);
    // The successful update just above moved updateTime, so the same time now fails.
    QCOMPARE(update({{"updateTime", time}}).status, 400); // it changed meanwhile

    HttpReply notThere = c.call("PATCH", c.documentsUrl("/pre/none?currentDocument.exists=true"),
                                Json{{"fields", Json::object()}});
    QCOMPARE(notThere.status, 404);
    // The refused PATCH with exists=true did not create the document.
    QCOMPARE(c.get("pre/none").status, 404);
    HttpReply there = c.call("PATCH", c.documentsUrl("/pre/a?currentDocument.exists=false"),
                             Json{{"fields", Json::object()}});
    QCOMPARE(there.status, 409);
    QCOMPARE(status(there), std::string("ALREADY_EXISTS"));
    QCOMPARE(c.call("DELETE", c.documentsUrl("/pre/none?currentDocument.exists=true")).status, 404);
    const std::string now = c.get("pre/a").json["updateTime"];
    QCOMPARE(c.call("DELETE", c.documentsUrl("/pre/a?currentDocument.updateTime=" + now)).status,
             200);
}

// The first commit holds 53 writes: 50 creates, an update of "kept", a delete of "kept" with
// exists=true, and an update with exists=true that must fail because the delete came before it.
// The whole commit is refused with 404.
void TestDevserverStore::commitIsAtomic()
{
    StoreClient &c = *_client;
    QCOMPARE(c.put("atomic/kept", {{"v", {{"stringValue", "old"}}}}).status, 200);
    Json writes = Json::array();
    for (int i = 0; i < 50; ++i)
        writes.push_back({{"update", {{"name", c.name("atomic/n" + std::to_string(i))},
                                      {"fields", {{"i", {{"integerValue", std::to_string(i)}}}}}}}});
    writes.push_back({{"update", {{"name", c.name("atomic/kept")},
                                  {"fields", {{"v", {{"stringValue", "new"}}}}}}}});
    // This delete passes its exists=true check because the update before it in the same commit
    // already touched "kept".
    writes.push_back({{"delete", c.name("atomic/kept")}, {"currentDocument", {{"exists", true}}}});
    writes.push_back({{"update", {{"name", c.name("atomic/kept")}, {"fields", Json::object()}}},
                      {"currentDocument", {{"exists", true}}}}); // fails: deleted just before
    HttpReply refused = c.commit(writes);
    QCOMPARE(refused.status, 404);
    QCOMPARE(c.get("atomic/kept").json["fields"]["v"], Json({{"stringValue", "old"}}));
    HttpReply count = c.call(
        "POST", c.documentsUrl(":runAggregationQuery"),
        Json{{"structuredAggregationQuery",
              {{"structuredQuery", {{"from", {{{"collectionId", "atomic"}}}}}},
               {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}});
    // The count is 1: "kept" is the only document in "atomic", so none of n0 to n49 landed.
    QCOMPARE(count.json[0]["result"]["aggregateFields"]["n"], Json({{"integerValue", "1"}}));

    // Writes to one document apply in order within the commit.
    writes.erase(writes.end() - 1);
    // exists=false now holds, because the delete earlier in the same commit removed "kept".
    writes.push_back({{"update", {{"name", c.name("atomic/kept")},
                                  {"fields", {{"v", {{"stringValue", "last"}}}}}}},
                      {"currentDocument", {{"exists", false}}}});
    QCOMPARE(c.commit(writes).status, 200);
    QCOMPARE(c.get("atomic/kept").json["fields"]["v"], Json({{"stringValue", "last"}}));
    QCOMPARE(c.get("atomic/n49").status, 200);
    Json tooMany = Json::array();
    for (int i = 0; i < 501; ++i)
        tooMany.push_back({{"delete", c.name("atomic/x" + std::to_string(i))}});
    // 501 deletes of documents that do not exist are refused as a commit. Deletes of absent
    // documents succeed alone (see singleDocumentCalls), so the size of the commit decides here.
    QCOMPARE(c.commit(tooMany).status, 400);
}

void TestDevserverStore::readsSeeWholeCommits()
{
    // While another client commits both documents of a pair again and again, every read of the
    // pair in one request (a batch get, a query) sees them from one commit: reads that run
    // beside the writer each take one snapshot.
    StoreClient &c = *_client;
    // Both documents of the pair get the same n in one commit, so unequal values in one read would
    // span two commits.
    auto pairWrites = [&](int n) {
        Json writes = Json::array();
        for (const char *id : {"a", "b"})
            writes.push_back({{"update",
                               {{"name", c.name(std::string("pair/") + id)},
                                {"fields", {{"n", {{"integerValue", std::to_string(n)}}}}}}}});
        return writes;
    };
    QCOMPARE(c.commit(pairWrites(0)).status, 200);
    // The path part of the commit URL, percent-encoded as it must appear in the raw request line
    // that rawPost writes.
    const std::string commitPath =
        QUrl(c.documentsUrl() + ":commit").path(QUrl::FullyEncoded).toStdString();
    // Shared between the writer thread and the test thread, hence atomics: done stops the writer,
    // and the two counters report its results.
    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        // Commits n = 1, 2, ... over fresh connections until told to stop, at most 99999 times.
        for (int n = 1; !done && n < 100000; ++n) {
            const std::string body = Json{{"writes", pairWrites(n)}}.dump();
            if (rawPost(_server.port(), commitPath, c.token(), body) == 200)
                ++commits;
            else
                ++failures;
        }
    });
    // Stops the writer however the case ends.
    struct Joiner
    {
        std::atomic<bool> &done;
        std::thread &thread;
        // Declared after writer, so it is destroyed first. A QCOMPARE that returns early still
        // stops and joins the thread before the std::thread is destroyed; destroying a joinable
        // std::thread calls std::terminate.
        ~Joiner()
        {
            done = true;
            thread.join();
        }
    } joiner{done, writer};
    const Json batch = {{"documents", {c.name("pair/a"), c.name("pair/b")}}};
    const Json query = {{"structuredQuery", {{"from", {{{"collectionId", "pair"}}}}}}};
    for (int round = 0; round < 150 || commits < 20; ++round) {
        QVERIFY(round < 100000);
        HttpReply got = c.call("POST", c.documentsUrl(":batchGet"), batch);
        HttpReply listed = c.call("POST", c.documentsUrl(":runQuery"), query);
        QCOMPARE(got.status, 200);
        QCOMPARE(listed.status, 200);
        QCOMPARE(got.json.size(), std::size_t(2));
        QCOMPARE(listed.json.size(), std::size_t(2));
        // batchGet answers with one entry per requested name, so equal n in both entries means one
        // snapshot.
        QCOMPARE(got.json[0]["found"]["fields"]["n"], got.json[1]["found"]["fields"]["n"]);
        QCOMPARE(listed.json[0]["document"]["fields"]["n"],
                 listed.json[1]["document"]["fields"]["n"]);
    }
    // None of the writer's commits were refused while reads ran beside them.
    QCOMPARE(failures.load(), 0);
}

// Starts from total 5 and tags [a]. increment 2 gives 7. appendMissingElements of a and b adds
// only b, since a is already there. maximum on the absent "best" gives its operand 2.5. The "at"
// field gets the server's request time.
void TestDevserverStore::transforms()
{
    StoreClient &c = *_client;
    QCOMPARE(c.put("counters/c", {{"total", {{"integerValue", "5"}}},
                                  {"tags", {{"arrayValue", {{"values", {{{"stringValue", "a"}}}}}}}}})
                 .status,
             200);
    HttpReply reply = c.commit(Json::parse(R"([{"transform":{"document":"projects/demo/databases/(default)/documents/counters/c","fieldTransforms":[{"fieldPath":"total","increment":{"integerValue":"2"}},{"fieldPath":"at","setToServerValue":"REQUEST_TIME"},{"fieldPath":"tags","appendMissingElements":{"values":[{"stringValue":"a"},{"stringValue":"b"}]}},{"fieldPath":"best","maximum":{"doubleValue":2.5}}]}}])"));
    QCOMPARE(reply.status, 200);
    // transformResults follow the order of fieldTransforms; index 2 (the append) is not checked.
    // This is a reference into reply, which outlives its use.
    const Json &results = reply.json["writeResults"][0]["transformResults"];
    QCOMPARE(results[0], Json({{"integerValue", "7"}}));
    QVERIFY(results[1]["timestampValue"].is_string());
    QCOMPARE(results[3], Json({{"doubleValue", 2.5}}));
    HttpReply doc = c.get("counters/c");
    QCOMPARE(doc.json["fields"]["total"], Json({{"integerValue", "7"}}));
    QCOMPARE(doc.json["fields"]["tags"],
             Json::parse(R"({"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":"b"}]}})"));
    // The stored time equals the time the commit reported.
    QCOMPARE(doc.json["fields"]["at"], results[1]);
}

void TestDevserverStore::wellFormedIdsInAnyScript()
{
    // Ids percent-encoded as well-formed UTF-8 sequences of two, three and four bytes, each taken
    // through create-by-PATCH, read and delete.
    for (const char *id : {"caf%C3%A9", "%E6%97%A5%E6%9C%AC", "%F0%9F%98%80", "%EF%BF%BF"}) {
        const QString url = _client->documentsUrl("/locations/") + id;
        QCOMPARE(_client->call("PATCH", url, Json{{"fields", Json::object()}}).status, 200);
        QCOMPARE(_client->call("GET", url).status, 200);
        QCOMPARE(_client->call("DELETE", url).status, 200);
    }
}

void TestDevserverStore::badRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    // The documents root of the project the raw paths in this file use. An empty status column
    // means only the code is checked.
    const QString root = "/v1/projects/demo/databases/(default)/documents";
    QTest::newRow("malformed json") << QByteArray("POST") << root + ":commit"
                                    << QByteArray("{\"writes\": [") << 400 << "INVALID_ARGUMENT";
    QTest::newRow("body not an object") << QByteArray("POST") << root + ":runQuery"
                                        << QByteArray("[1]") << 400 << "INVALID_ARGUMENT";
    QTest::newRow("unknown field") << QByteArray("POST") << root + ":commit"
                                   << QByteArray(R"({"writes":[],"extra":1})") << 400
                                   << "INVALID_ARGUMENT";
    QTest::newRow("write with two kinds")
        << QByteArray("POST") << root + ":commit"
        << QByteArray(R"({"writes":[{"delete":"projects/demo/databases/(default)/documents/a/b","update":{"name":"projects/demo/databases/(default)/documents/a/b"}}]})")
        << 400 << "INVALID_ARGUMENT";
    QTest::newRow("name of another project")
        << QByteArray("POST") << root + ":commit"
        << QByteArray(R"({"writes":[{"delete":"projects/other/databases/(default)/documents/a/b"}]})")
        << 400 << "INVALID_ARGUMENT";
    QTest::newRow("collection as document")
        << QByteArray("POST") << root + ":batchGet"
        << QByteArray(R"({"documents":["projects/demo/databases/(default)/documents/a"]})") << 400
        << "INVALID_ARGUMENT";
    // A name both starting and ending with "__", as with the reserved field in badValues.
    QTest::newRow("reserved id") << QByteArray("GET") << root + "/a/__x__" << QByteArray() << 400
                                 << "INVALID_ARGUMENT";
    // Ids in UTF-8 that is not well formed: an overlong form gives one id a second spelling
    // (and ".." or "/" one that no path can address), so each is refused wherever it comes.
    for (const auto &[name, id] :
         {std::pair{"overlong dots", "%C0%AE%C0%AE"}, std::pair{"overlong slash", "a%C0%AFb"},
          std::pair{"overlong in three bytes", "%E0%80%AE"},
          std::pair{"overlong in four bytes", "%F0%80%80%AE"}, std::pair{"surrogate", "%ED%A0%80"},
          std::pair{"above U+10FFFF", "%F4%90%80%80"},
          std::pair{"no such lead byte", "%F8%88%80%80%80"}, std::pair{"cut short", "a%E2%82"}}) {
        // Each malformed id yields three rows: read, update by PATCH, and create through
        // documentId.
        QTest::newRow((std::string("id: ") + name + " (get)").c_str())
            << QByteArray("GET") << root + "/locations/" + id << QByteArray() << 400
            << "INVALID_ARGUMENT";
        QTest::newRow((std::string("id: ") + name + " (update)").c_str())
            << QByteArray("PATCH") << root + "/locations/" + id << QByteArray(R"({"fields":{}})")
            << 400 << "INVALID_ARGUMENT";
        QTest::newRow((std::string("id: ") + name + " (create)").c_str())
            << QByteArray("POST") << root + "/locations?documentId=" + id
            << QByteArray(R"({"fields":{}})") << 400 << "INVALID_ARGUMENT";
    }
    QTest::newRow("bad field path")
        << QByteArray("GET") << root + "/a/b?mask.fieldPaths=check-in" << QByteArray() << 400
        << "INVALID_ARGUMENT";
    // Another project is refused with 403; another database of this project is answered with 404.
    QTest::newRow("other project") << QByteArray("GET")
                                   << "/v1/projects/other/databases/(default)/documents/a/b"
                                   << QByteArray() << 403 << "PERMISSION_DENIED";
    QTest::newRow("other database") << QByteArray("GET")
                                    << "/v1/projects/demo/databases/second/documents/a/b"
                                    << QByteArray() << 404 << "NOT_FOUND";
    QTest::newRow("unknown path") << QByteArray("GET") << "/v1/nothing/here" << QByteArray() << 404
                                  << "NOT_FOUND";
    QTest::newRow("unknown verb") << QByteArray("POST") << root + ":explode" << QByteArray("{}")
                                  << 404 << "NOT_FOUND";
    QTest::newRow("not served") << QByteArray("GET") << "/elsewhere" << QByteArray() << 404
                                << "NOT_FOUND";
    QTest::newRow("transaction") << QByteArray("POST") << root + ":commit"
                                 << QByteArray(R"({"writes":[],"transaction":"abc="})") << 400
                                 << "INVALID_ARGUMENT";
    // 11 MiB of spaces, expected to give 413. Its status column is empty, so no status name is
    // compared.
    QTest::newRow("oversized body") << QByteArray("POST") << root + ":commit"
                                    << QByteArray(11 * 1024 * 1024, ' ') << 413 << "";
}

// The request is sent as given, with only the bearer token added. Every error must carry an object
// holding a numeric code equal to the HTTP status and a string message.
void TestDevserverStore::badRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, status);
    HttpReply reply = _client->http().send(
        method, _server.baseUrl() + path, body,
        {{"Authorization", QByteArray::fromStdString("Bearer " + _client->token())}});
    QCOMPARE(reply.status, code);
    // On failure, the raw body is printed.
    QVERIFY2(reply.json.is_object() && reply.json.contains("error"), reply.body.constData());
    QCOMPARE(reply.json["error"]["code"], Json(code));
    QVERIFY(reply.json["error"]["message"].is_string());
    if (!status.isEmpty())
        QCOMPARE(QString::fromStdString(reply.json["error"]["status"]), status);
    // The server is still serving after every bad request.
    QCOMPARE(_client->get("locations/l1").status, 200);
}

void TestDevserverStore::credentials_data()
{
    // "VALID" and "TAMPER" are placeholders that credentials replaces with headers built from the
    // client's token. An empty value sends no Authorization header.
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("code");
    QTest::newRow("no header") << QByteArray() << QString() << 401;
    QTest::newRow("emulator owner") << QByteArray("Bearer owner") << QString() << 401;
    QTest::newRow("garbage") << QByteArray("Bearer a.b.c") << QString() << 401;
    QTest::newRow("unsigned jwt")
        << QByteArray("Bearer eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4In0.") << QString() << 401;
    QTest::newRow("tampered") << QByteArray("TAMPER") << QString() << 401;
    QTest::newRow("basic scheme") << QByteArray("Basic abc") << QString() << 401;
    // A valid token with a wrong key in the query gives 400, not 401.
    QTest::newRow("wrong api key") << QByteArray("VALID") << QString("?key=wrong") << 400;
}

void TestDevserverStore::credentials()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QString, query);
    QFETCH(int, code);
    std::string token = _client->token();
    if (authorization == "VALID")
        authorization = QByteArray::fromStdString("Bearer " + token);
    if (authorization == "TAMPER") {
        // Flips the middle character between 'A' and 'B', and any other character becomes 'A'. For
        // a 100-character token this is index 50, so the length stays the same but the text no
        // longer equals the issued token.
        token[token.size() / 2] = token[token.size() / 2] == 'A' ? 'B' : 'A';
        authorization = QByteArray::fromStdString("Bearer " + token);
    }
    TestHttp::Headers headers;
    if (!authorization.isEmpty())
        headers.append({"Authorization", authorization});
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("DELETE")}) {
        HttpReply reply = _client->http().send(
            method, _client->documentsUrl("/locations/l1") + query, {}, headers);
        QCOMPARE(reply.status, code);
        // 401 rows must say UNAUTHENTICATED; the wrong-key row must say INVALID_ARGUMENT.
        QCOMPARE(reply.json["error"]["status"],
                 Json(code == 401 ? "UNAUTHENTICATED" : "INVALID_ARGUMENT"));
    }
    QCOMPARE(_client->get("locations/l1").status, 200); // nothing was deleted
}

// A main without a GUI application object, which fits this test's use of network requests and
// threads only.
QTEST_GUILESS_MAIN(TestDevserverStore)
#include "tst_devserver_store.moc"
