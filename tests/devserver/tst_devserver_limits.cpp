// Requests that used to stop the local backend or wear it down: ranges that overflow, bodies
// nested past any stack, bodies parsed before their key was checked, unlimited sign-in
// attempts (and a limit that concurrent attempts overran, or that locked out bystanders),
// connections that trickle bytes to hold every worker, and sessions that outlived password
// changes, in the same second too.
#include "devserver_harness.h"

#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A body of `depth` nested lists with `inner` inside.
std::string nested(std::size_t depth, const std::string &inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The issue time ("iat", seconds) of an ID token.
std::int64_t issuedAt(const std::string &idToken)
{
    const std::size_t first = idToken.find('.');
    const std::size_t second = idToken.find('.', first + 1);
    const QByteArray payload = QByteArray::fromBase64(
        QByteArray::fromStdString(idToken.substr(first + 1, second - first - 1)),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return Json::parse(payload.toStdString(), nullptr, false).value("iat", std::int64_t(-1));
}

} // namespace

class TestDevserverLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void searchPagesAnyNumber_data();
    void searchPagesAnyNumber();
    void deepBodiesAreRefused_data();
    void deepBodiesAreRefused();
    void passKeyBeforeBody();
    void signInAttemptsPerAccount();
    void concurrentWrongPasswordsCheckedUpToTheLimit();
    void failuresElsewhereLockOutNoBystander();
    void tricklingConnectionsDoNotHoldEveryWorker();
    void passwordChangeRevokesSessions();
    void signOutEverywhere();
    void refreshTokensExpire();

private:
    HttpReply post(const QString &path, const QByteArray &body, TestHttp::Headers headers = {});
    HttpReply signIn(const std::string &email, const std::string &password);
    // Against this test's seeded server, or another one (of the tests' fixed key) at `base`.
    HttpReply refresh(const std::string &refreshToken, const QString &base = {});

    // One request on a connection of its own, answered in full ("" when it could not connect).
    std::string rawPost(const std::string &path, const std::string &body);

    DevServerProcess _server{{"--seed-demo"}};
    Json _account;
    std::string _searchKey;
    std::unique_ptr<StoreClient> _owner;
    TestHttp _http;
};

void TestDevserverLimits::initTestCase()
{
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    _account = Json::parse(file.readAll().toStdString());
    _owner = std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                           _account["webApiKey"]);
    QCOMPARE(
        _owner->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
        200);
    // The account's search key, which the server issued into its document.
    _searchKey = _owner->get("users/" + _account["owner"]["uid"].get<std::string>())
                     .json["fields"]["searchKey"]["stringValue"];
}

std::string TestDevserverLimits::rawPost(const std::string &path, const std::string &body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(_server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = "POST " + path +
                                    " HTTP/1.1\r\nHost: x\r\n"
                                    "Content-Type: application/json\r\nConnection: close\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

HttpReply TestDevserverLimits::post(const QString &path, const QByteArray &body,
                                    TestHttp::Headers headers)
{
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return _http.send("POST", _server.baseUrl() + path, body, headers);
}

HttpReply TestDevserverLimits::signIn(const std::string &email, const std::string &password)
{
    StoreClient client(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    return client.signIn(email, password, false);
}

HttpReply TestDevserverLimits::refresh(const std::string &refreshToken, const QString &base)
{
    const std::string key =
        base.isEmpty() ? _account["webApiKey"].get<std::string>() : std::string(kTestWebApiKey);
    return _http.send(
        "POST",
        (base.isEmpty() ? _server.baseUrl() : base) +
            "/securetoken.googleapis.com/v1/token?key=" + QString::fromStdString(key),
        QByteArray::fromStdString("grant_type=refresh_token&refresh_token=" + refreshToken),
        {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void TestDevserverLimits::searchPagesAnyNumber_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<int>("hits");
    QTest::newRow("first") << qint64(0) << 3;
    QTest::newRow("last, partly filled") << qint64(2) << 2;
    QTest::newRow("past the end") << qint64(3) << 0;
    QTest::newRow("product overflows") << qint64(6148914357903183872) << 0;
    QTest::newRow("largest") << qint64(9223372036854775807) << 0;
}

void TestDevserverLimits::searchPagesAnyNumber()
{
    QFETCH(qint64, page);
    QFETCH(int, hits);
    const Json body = {{"page", page},
                       {"hitsPerPage", 3},
                       {"facetFilters", {"userId:" + _account["owner"]["uid"].get<std::string>()}}};
    HttpReply reply = post("/1/indexes/members/query", QByteArray::fromStdString(body.dump()),
                           {{"X-Algolia-Application-Id", "kivora-local"},
                            {"X-Algolia-API-Key", QByteArray::fromStdString(_searchKey)}});
    QVERIFY2(reply.status == 200, reply.body.constData());
    QCOMPARE(reply.json["hits"].size(), std::size_t(hits));
    QCOMPARE(reply.json["nbHits"], Json(8));
    QCOMPARE(reply.json["nbPages"], Json(3));
}

void TestDevserverLimits::deepBodiesAreRefused_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("depth");
    for (const char *service : {"commit", "runQuery", "search", "pass"}) {
        QTest::newRow(QByteArray(service) + " 200,000 deep") << QString(service) << 200000;
        QTest::newRow(QByteArray(service) + " 101 deep") << QString(service) << 101;
    }
}

void TestDevserverLimits::deepBodiesAreRefused()
{
    QFETCH(QString, service);
    QFETCH(int, depth);
    const std::string lists = nested(static_cast<std::size_t>(depth));
    HttpReply reply;
    if (service == "commit" || service == "runQuery") {
        // Deep inside a value, where the value codec's copy used to recurse first.
        const std::string body =
            service == "commit"
                ? R"({"writes":[{"update":{"name":")" + _owner->name("members/deep") +
                      R"(","fields":{"a":)" + lists + "}}}]}"
                : R"({"structuredQuery":{"from":[{"collectionId":"members"}],"where":)" + lists +
                      "}}";
        reply =
            post(_owner->documentsUrl(":" + service.toStdString()).mid(_server.baseUrl().size()),
                 QByteArray::fromStdString(body),
                 {{"Authorization", QByteArray::fromStdString("Bearer " + _owner->token())}});
        QCOMPARE(reply.json["error"]["status"], Json("INVALID_ARGUMENT"));
    } else if (service == "search") {
        reply = post("/1/indexes/members/query", QByteArray::fromStdString(lists),
                     {{"X-Algolia-Application-Id", "kivora-local"},
                      {"X-Algolia-API-Key", QByteArray::fromStdString(_searchKey)}});
    } else {
        reply = post("/api/pass",
                     QByteArray::fromStdString(R"({"passes":[{"customFields":)" + lists + "}]}"),
                     {{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])}});
    }
    QCOMPARE(reply.status, 400);
    // Still serving.
    QCOMPARE(_owner->get("users/" + _account["owner"]["uid"].get<std::string>()).status, 200);
}

void TestDevserverLimits::passKeyBeforeBody()
{
    // Without a valid key the body is never parsed: a malformed or huge one answers 401 too.
    for (const QByteArray &key : {QByteArray(), QByteArray("not-a-key")}) {
        TestHttp::Headers headers;
        if (!key.isEmpty())
            headers.append({"X-API-Key", key});
        QCOMPARE(post("/api/pass", "{not json", headers).status, 401);
        QCOMPARE(post("/api/pass", QByteArray::fromStdString(nested(3000000)), headers).status,
                 401);
    }
    // A body that would parse into a tree far larger than itself is refused once the key holds.
    std::string wide = "[";
    for (int i = 0; i < 1500000; ++i)
        wide += i ? ",{}" : "{}";
    wide += "]";
    HttpReply large = post("/api/pass", QByteArray::fromStdString(wide),
                           {{"X-API-Key", QByteArray::fromStdString(_account["passApiKey"])}});
    QCOMPARE(large.status, 400);
    QVERIFY2(large.body.contains("too large"), large.body.constData());
}

void TestDevserverLimits::signInAttemptsPerAccount()
{
    StoreClient client(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    QCOMPARE(client.signIn("limited@example.com", "the right one", true).status, 200);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(signIn("limited@example.com", "a wrong one").json["error"]["message"],
                 Json("INVALID_LOGIN_CREDENTIALS"));
    // The right password is refused too, as the identity service does, and another account is
    // not affected.
    for (const char *password : {"a wrong one", "the right one"}) {
        HttpReply refused = signIn("LIMITED@example.com", password);
        QCOMPARE(refused.status, 400);
        const std::string message = refused.json["error"]["message"];
        QVERIFY2(message.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0) == 0, message.c_str());
    }
    QCOMPARE(signIn(_account["owner"]["email"], _account["owner"]["password"]).status, 200);
}

void TestDevserverLimits::concurrentWrongPasswordsCheckedUpToTheLimit()
{
    // Forty wrong passwords at once for one account: the limit is reserved before the slow
    // password check, so exactly ten are checked and the rest refused unchecked.
    StoreClient client(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    QCOMPARE(client.signIn("crowded@example.com", "the right one", true).status, 200);
    const std::string path = "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=" +
                             _account["webApiKey"].get<std::string>();
    const std::string body =
        Json{{"email", "crowded@example.com"}, {"password", "a wrong one"}}.dump();
    constexpr int kAttempts = 40;
    std::vector<std::string> answers(kAttempts);
    std::atomic<bool> go{false};
    std::vector<std::thread> attempts;
    for (int i = 0; i < kAttempts; ++i) {
        attempts.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            answers[static_cast<std::size_t>(i)] = rawPost(path, body);
        });
    }
    go = true;
    for (std::thread &t : attempts)
        t.join();
    int checked = 0;
    int refused = 0;
    for (const std::string &answer : answers) {
        if (answer.find("INVALID_LOGIN_CREDENTIALS") != std::string::npos)
            ++checked;
        else if (answer.find("TOO_MANY_ATTEMPTS_TRY_LATER") != std::string::npos)
            ++refused;
        else
            QFAIL(answer.c_str());
    }
    QCOMPARE(checked, 10);
    QCOMPARE(refused, kAttempts - 10);
}

void TestDevserverLimits::failuresElsewhereLockOutNoBystander()
{
    // Every client of this server has the one loopback address, so failures elsewhere, at
    // addresses with no account included, lock out only the address they were made at.
    DevServerProcess server({"--project", kTestProject, "--web-api-key", kTestWebApiKey});
    QVERIFY(server.start());
    StoreClient client(server.baseUrl(), kTestProject, kTestWebApiKey);
    QCOMPARE(client.signIn("bystander@example.com", "the right one", true).status, 200);
    for (int i = 0; i < 150; ++i) {
        HttpReply reply =
            client.signIn("guess" + std::to_string(i) + "@example.com", "guess", false);
        QCOMPARE(reply.json["error"]["message"], Json("INVALID_LOGIN_CREDENTIALS"));
    }
    QCOMPARE(client.signIn("bystander@example.com", "the right one", false).status, 200);
    // An address without an account has its limit like any other, so that the answers do not
    // tell which addresses have accounts.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(client.signIn("nobody@example.com", "guess", false).json["error"]["message"],
                 Json("INVALID_LOGIN_CREDENTIALS"));
    const std::string message =
        client.signIn("nobody@example.com", "guess", false).json["error"]["message"];
    QVERIFY2(message.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0) == 0, message.c_str());
    QCOMPARE(client.signIn("bystander@example.com", "the right one", false).status, 200);
}

void TestDevserverLimits::tricklingConnectionsDoNotHoldEveryWorker()
{
    // Far more connections than the server's sixteen workers, each sending a header byte a
    // second and never ending its request, and silent ones beside them. A normal read must be
    // answered while every one of them is still open: before the server's 10 s request deadline
    // has ended any of them, so no worker waited for one. The case lasts that deadline at most,
    // whatever the machine.
    constexpr int kTricklers = 40;
    constexpr int kSilent = 20;
    std::vector<int> fds;
    for (int i = 0; i < kTricklers + kSilent; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(_server.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        fds.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        const std::string request =
            "POST /api/pass HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(100, 'a');
        for (std::size_t at = 0; !done && at < request.size(); ++at) {
            for (int i = 0; i < kTricklers; ++i)
                (void)::send(fds[i], request.data() + at, 1, MSG_NOSIGNAL);
            for (int tick = 0; tick < 10 && !done; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    QTest::qWait(1500);
    HttpReply reply = _owner->get("users/" + _account["owner"]["uid"].get<std::string>());
    // A connection the server gave up on has its end (or an answer) to read.
    int ended = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        ended += ::poll(&p, 1, 0) > 0 ? 1 : 0;
    }
    done = true;
    trickler.join();
    for (int fd : fds)
        ::close(fd);
    QVERIFY2(reply.status == 200, qPrintable(reply.errorText));
    QCOMPARE(ended, 0);
}

void TestDevserverLimits::passwordChangeRevokesSessions()
{
    // ID tokens are dated in whole seconds; one issued in the same second as the change, just
    // before it, is revoked too. Tried until the sign-up and the change share a second.
    StoreClient first(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    HttpReply up;
    HttpReply changed;
    std::string email;
    std::string uid;
    bool sameSecond = false;
    for (int attempt = 0; attempt < 10 && !sameSecond; ++attempt) {
        email = "changer" + std::to_string(attempt) + "@example.com";
        up = first.signIn(email, "old password", true);
        QCOMPARE(up.status, 200);
        uid = up.json["localId"];
        changed =
            _http.postJson(first.authUrl("accounts:update"), Json{{"idToken", first.token()},
                                                                  {"password", "new password"},
                                                                  {"returnSecureToken", true}});
        QVERIFY2(changed.status == 200, changed.body.constData());
        // The answered token is dated at the new "valid since", the second after the change.
        sameSecond = issuedAt(changed.json["idToken"]) == issuedAt(up.json["idToken"]) + 1;
    }
    QVERIFY(sameSecond);
    // The earlier ID token and refresh token are dead; the answered ones and the new password
    // work; the old password does not.
    QCOMPARE(first.get("users/" + uid).status, 401);
    QCOMPARE(refresh(up.json["refreshToken"]).json["error"]["message"], Json("TOKEN_EXPIRED"));
    QCOMPARE(refresh(changed.json["refreshToken"]).status, 200);
    first.setToken(changed.json["idToken"]);
    QCOMPARE(first.put("users/" + uid, {{"displayName", {{"stringValue", "x"}}}}).status, 200);
    QCOMPARE(first.get("users/" + uid).status, 200);
    const HttpReply again = signIn(email, "new password");
    QCOMPARE(again.status, 200);
    first.setToken(again.json["idToken"]);
    QCOMPARE(first.get("users/" + uid).status, 200);
    QCOMPARE(signIn(email, "old password").json["error"]["message"],
             Json("INVALID_LOGIN_CREDENTIALS"));
}

void TestDevserverLimits::signOutEverywhere()
{
    StoreClient a(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
    HttpReply up = a.signIn("everywhere@example.com", "a password", true);
    HttpReply second = signIn("everywhere@example.com", "a password");
    QCOMPARE(second.status, 200);
    HttpReply out = _http.postJson(a.authUrl("accounts:update"),
                                   Json{{"idToken", a.token()}, {"validSince", "0"}});
    QVERIFY2(out.status == 200, out.body.constData());
    for (const HttpReply *session : {&up, &second})
        QCOMPARE(refresh(session->json["refreshToken"]).json["error"]["message"],
                 Json("TOKEN_EXPIRED"));
    QCOMPARE(a.get("users/" + up.json["localId"].get<std::string>()).status, 401);
    QCOMPARE(signIn("everywhere@example.com", "a password").status, 200);
}

void TestDevserverLimits::refreshTokensExpire()
{
    DevServerProcess server({"--project", kTestProject, "--web-api-key", kTestWebApiKey,
                             "--refresh-token-lifetime", "2"});
    QVERIFY(server.start());
    StoreClient client(server.baseUrl(), kTestProject, kTestWebApiKey);
    HttpReply up = client.signIn("expiring@example.com", "a password", true);
    QCOMPARE(up.status, 200);
    // Polled rather than slept for: the token must run out, however slow the machine.
    QTRY_COMPARE_WITH_TIMEOUT(
        refresh(up.json["refreshToken"], server.baseUrl()).json["error"]["message"],
        Json("TOKEN_EXPIRED"), 30000);
}

QTEST_GUILESS_MAIN(TestDevserverLimits)
#include "tst_devserver_limits.moc"
