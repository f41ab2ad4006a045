// Durability: the server is killed with SIGKILL while several clients commit in a loop; after
// a restart on the same data folder every acknowledged commit is there, and every commit that
// was in flight is there whole or not at all.
#include "devserver_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

namespace {

// Four writers commit at the same time, each as its own chain of requests.
constexpr int kStreams = 4;

// Per stream: the next index to send, every index posted (including any still in flight at the
// kill), the indices answered with 200, and whether the chain has ended.
struct Writer {
    int stream = 0;
    int next = 0;
    std::set<int> acknowledged;
    std::set<int> sent;
    bool stopped = false;
};

} // namespace

class TestDevserverDurability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acknowledgedWritesSurviveKill();

private:
    void runUntilKilled(DevServerProcess &server, StoreClient &client,
                        std::vector<Writer> &writers, int killAfterAcks);
};

void TestDevserverDurability::runUntilKilled(DevServerProcess &server, StoreClient &client,
                                             std::vector<Writer> &writers, int killAfterAcks)
{
    QNetworkAccessManager manager;
    int acks = 0;
    bool killed = false;
    // One commit writes the two documents "<index>a" and "<index>b" in one writes array, so after
    // a crash they must be both present or both absent; the 2000-character pad makes each write
    // larger.
    std::function<void(Writer &)> send = [&](Writer &w) {
        const int i = w.next++;
        w.sent.insert(i);
        Json writes = Json::array();
        for (const char *half : {"a", "b"}) {
            writes.push_back(
                {{"update",
                  {{"name", client.name("durable/s" + std::to_string(w.stream) + "_"
                                        + std::to_string(i) + half)},
                   {"fields", {{"i", {{"integerValue", std::to_string(i)}}},
                               {"pad", {{"stringValue", std::string(2000, 'x')}}}}}}}});
        }
        QNetworkRequest request(client.documentsUrl(":commit"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + client.token()));
        // The request's own manager is used rather than TestHttp, which blocks, so that all four
        // chains can have a commit in flight. The 60 s transfer timeout stops a request that never
        // gets an answer from hanging the test.
        request.setTransferTimeout(60000);
        QNetworkReply *reply = manager.post(request, QByteArray::fromStdString(
                                                         Json{{"writes", writes}}.dump()));
        // A writer posts its next commit only after the current one is answered with 200, so each
        // stream has at most one commit in flight.
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, i] {
            reply->deleteLater();
            int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200) {
                w.acknowledged.insert(i);
                // The kill happens inside the handler of the killAfterAcks-th acknowledged commit,
                // while the other streams may still have commits on the wire.
                if (++acks >= killAfterAcks && !killed) {
                    killed = true;
                    server.killHard();
                }
            }
            // After the kill even a late 200 ends the chain, and any other status ends it too; a
            // reply that failed without an HTTP answer has status 0.
            if (status != 200 || killed) {
                w.stopped = true;
                return;
            }
            send(w);
        });
    };
    for (Writer &w : writers)
        send(w);
    // The event loop runs until every chain has ended, or 120 s pass.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(writers.begin(), writers.end(),
                                         [](const Writer &w) { return w.stopped; }),
                             120000);
    // Chains that all fail before enough commits are acknowledged leave the server running, and
    // the test fails here.
    QVERIFY(killed);
}

void TestDevserverDurability::acknowledgedWritesSurviveKill()
{
    DevServerProcess server({"--test-open-rules", "--project", kTestProject, "--web-api-key", kTestWebApiKey});
    QVERIFY(server.start());
    auto clientHolder = std::make_unique<StoreClient>(server.baseUrl(), kTestProject, kTestWebApiKey);
    StoreClient *clientPtr = clientHolder.get();
    QCOMPARE(clientPtr->signIn("durable@example.com", "durable-secret", true).status, 200);
    const std::string firstToken = clientPtr->token();

    std::vector<Writer> writers(kStreams);
    for (int s = 0; s < kStreams; ++s)
        writers[s].stream = s;
    for (int round = 0; round < 2; ++round) {
        // The first round kills after 150 acknowledgements and the second after 300. The counter
        // restarts with each call, but the writers keep their indices and sets, so the second
        // round writes new documents and the check after it covers both rounds.
        runUntilKilled(server, *clientHolder, writers, 150 * (round + 1));
        // A SIGKILL shows up as CrashExit, not as an exit code.
        QCOMPARE(server.exitStatus(), QProcess::CrashExit);

        // The restart uses the same data folder, which outlives the kill.
        QVERIFY(server.start());
        clientHolder = std::make_unique<StoreClient>(server.baseUrl(), kTestProject,
                                                     kTestWebApiKey);
        StoreClient &client = *clientHolder;
        // Tokens are signed with the folder's secret, so the one issued before the kill holds.
        client.setToken(firstToken);
        for (Writer &w : writers) {
            Json names = Json::array();
            for (int i : w.sent) {
                for (const char *half : {"a", "b"})
                    names.push_back(client.name("durable/s" + std::to_string(w.stream) + "_"
                                                + std::to_string(i) + half));
            }
            // Every name ever sent is fetched in one batch; a missing document comes back as a row
            // without "found".
            HttpReply batch = client.call("POST", client.documentsUrl(":batchGet"),
                                          Json{{"documents", names}});
            QCOMPARE(batch.status, 200);
            std::map<std::string, bool> found;
            for (const Json &row : batch.json) {
                if (row.contains("found"))
                    found[row["found"]["name"]] = true;
            }
            for (int i : w.sent) {
                const std::string base = client.name("durable/s" + std::to_string(w.stream) + "_"
                                                     + std::to_string(i));
                bool a = found.count(base + "a");
                bool b = found.count(base + "b");
                // For example, if s2_37 was in flight at the kill, s2_37a and s2_37b must both
                // exist or both be missing; a commit that was acknowledged must exist.
                QVERIFY2(a == b, qPrintable(QString::fromStdString(base) + " is half-written"));
                if (w.acknowledged.count(i))
                    QVERIFY2(a, qPrintable(QString::fromStdString(base)
                                           + " was acknowledged and is missing"));
            }
            // The flag is cleared so that the next round's chains are waited for afresh.
            w.stopped = false;
        }
    }
    // The last start must still end with a normal SIGTERM stop and exit code 0.
    server.stop();
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDevserverDurability)
#include "tst_devserver_durability.moc"
