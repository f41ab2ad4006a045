// Authentication over loopback: sign-up, sign-in, look-up and token refresh with the service's
// error codes; ID token expiry and signature; API keys; what the data folder keeps; and the
// server's start and stop contract.
#include "devserver_harness.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTest>

namespace {

// Returns the message of an error body shaped as {"error":{"message":...}}, and an empty string
// for anything else, including a body that did not parse as JSON, so callers can compare the
// result without checking the shape first.
std::string message(const HttpReply &reply)
{
    return reply.json.is_object() && reply.json.contains("error")
        ? reply.json["error"].value("message", "")
        : "";
}

} // namespace

// Most slots share the one server started in initTestCase; expiredTokens, foreignTokens and
// loopbackOnlyAndCleanStop start servers of their own.
class TestDevserverAuth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signUpAndSignIn();
    void errorCodes_data();
    void errorCodes();
    void apiKey();
    void refresh();
    void expiredTokens();
    void foreignTokens();
    void passwordsAreHashed();
    void loopbackOnlyAndCleanStop();

private:
    // The project and web API key passed here must match the ones given to every StoreClient
    // below, which build their URLs and keys from the same constants.
    DevServerProcess _server{{"--test-open-rules", "--project", kTestProject, "--web-api-key", kTestWebApiKey}};
    std::unique_ptr<StoreClient> _client;
};

void TestDevserverAuth::initTestCase()
{
    QVERIFY(_server.start());
    _client = std::make_unique<StoreClient>(_server.baseUrl(), kTestProject, kTestWebApiKey);
    // The account signed up here is the one the "existing e-mail", "wrong password" and "bad id
    // token" rows, apiKey, refresh and passwordsAreHashed depend on, so this call must succeed
    // before any of them runs.
    QCOMPARE(_client->signIn("known@example.com", "known-secret", true).status, 200);
}

void TestDevserverAuth::signUpAndSignIn()
{
    StoreClient &c = *_client;
    // The address is sent in mixed case; the reply checked next stores it lower-cased, and the
    // sign-in below uses yet another casing and still gets the same localId, so addresses match
    // without regard to case.
    HttpReply up = c.http().postJson(c.authUrl("accounts:signUp"),
                                     Json{{"email", "New.User@Example.com"},
                                          {"password", "six666"},
                                          {"returnSecureToken", true}});
    QCOMPARE(up.status, 200);
    QCOMPARE(up.json["email"], Json("new.user@example.com"));
    // The lifetime comes back as the string "3600", not a number.
    QCOMPARE(up.json["expiresIn"], Json("3600"));
    QVERIFY(up.json["localId"].is_string() && up.json["refreshToken"].is_string());
    HttpReply in = c.http().postJson(c.authUrl("accounts:signInWithPassword"),
                                     Json{{"email", "new.user@EXAMPLE.com"},
                                          {"password", "six666"},
                                          {"returnSecureToken", true}});
    QCOMPARE(in.status, 200);
    QCOMPARE(in.json["localId"], up.json["localId"]);
    QCOMPARE(in.json["registered"], Json(true));
    // The sign-in's ID token is looked up, which checks that the token identifies the user the
    // sign-up created.
    HttpReply lookup = c.http().postJson(c.authUrl("accounts:lookup"),
                                         Json{{"idToken", in.json["idToken"]}});
    QCOMPARE(lookup.json["users"][0]["localId"], up.json["localId"]);
}

void TestDevserverAuth::errorCodes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    // Each row names the auth method, the raw body sent unchanged (so malformed JSON can be sent),
    // and the code the error message must begin with.
    QTest::newRow("existing e-mail") << "accounts:signUp"
                                     << QByteArray(R"({"email":"KNOWN@example.com","password":"another1"})")
                                     << "EMAIL_EXISTS";
    // Five characters are refused as weak, while the six-character passwords used elsewhere in
    // this file are accepted.
    QTest::newRow("weak password") << "accounts:signUp"
                                   << QByteArray(R"({"email":"w@example.com","password":"12345"})")
                                   << "WEAK_PASSWORD";
    QTest::newRow("bad e-mail") << "accounts:signUp"
                                << QByteArray(R"({"email":"no-at-sign","password":"123456"})")
                                << "INVALID_EMAIL";
    QTest::newRow("missing password") << "accounts:signUp"
                                      << QByteArray(R"({"email":"m@example.com"})")
                                      << "MISSING_PASSWORD";
    QTest::newRow("wrong password")
        << "accounts:signInWithPassword"
        << QByteArray(R"({"email":"known@example.com","password":"not-it","returnSecureToken":true})")
        << "INVALID_LOGIN_CREDENTIALS";
    // An unknown address gets the same code as a wrong password, so the reply does not say which
    // of the two was wrong.
    QTest::newRow("unknown e-mail")
        << "accounts:signInWithPassword"
        << QByteArray(R"({"email":"nobody@example.com","password":"known-secret"})")
        << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("bad id token") << "accounts:lookup" << QByteArray(R"({"idToken":"x.y.z"})")
                                  << "INVALID_ID_TOKEN";
    // A lone brace is truncated JSON, and it is still answered with a 400 and a code.
    QTest::newRow("malformed body") << "accounts:signUp" << QByteArray("{") << "INVALID_ARGUMENT";
}

void TestDevserverAuth::errorCodes()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    // send() is used instead of postJson() so that the bytes reach the server exactly as written
    // in the row.
    HttpReply reply = _client->http().send("POST", _client->authUrl(method.toStdString()), body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json["error"]["code"], Json(400));
    // The code is the message up to the first space or colon; no "status" in this service.
    const std::string text = message(reply);
    // For example, a message "WEAK_PASSWORD : some detail" is cut at its first space to
    // "WEAK_PASSWORD"; a message with neither character makes find_first_of return npos, and
    // substr then keeps the whole text.
    QCOMPARE(QString::fromStdString(text.substr(0, text.find_first_of(" :"))), code);
    // The first entry of "errors" repeats the full message, not just the code.
    QCOMPARE(reply.json["error"]["errors"][0]["message"], Json(text));
    QVERIFY(!reply.json["error"].contains("status"));
}

void TestDevserverAuth::apiKey()
{
    StoreClient &c = *_client;
    // The URL is built without a key, so the three requests below differ only in how the key is
    // given: no key gives 403 PERMISSION_DENIED, a wrong key in the query gives 400, and the right
    // key in the X-Goog-Api-Key header gives 200.
    const QString base = _server.baseUrl() + "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword";
    const QByteArray body = R"({"email":"known@example.com","password":"known-secret"})";
    HttpReply missing = c.http().send("POST", base, body);
    QCOMPARE(missing.status, 403);
    QCOMPARE(missing.json["error"]["status"], Json("PERMISSION_DENIED"));
    HttpReply wrong = c.http().send("POST", base + "?key=other", body);
    QCOMPARE(wrong.status, 400);
    QCOMPARE(message(wrong), std::string("API key not valid. Please pass a valid API key."));
    HttpReply header = c.http().send("POST", base, body, {{"X-Goog-Api-Key", kTestWebApiKey}});
    QCOMPARE(header.status, 200);
}

void TestDevserverAuth::refresh()
{
    StoreClient &c = *_client;
    HttpReply in = c.signIn("known@example.com", "known-secret", false);
    const std::string refreshToken = in.json["refreshToken"];
    const QString url = _server.baseUrl() + "/securetoken.googleapis.com/v1/token?key="
        + kTestWebApiKey;
    // The refresh token is percent-encoded so that any reserved characters in it survive form
    // decoding on the server.
    HttpReply form = c.http().send(
        "POST", url,
        QByteArray::fromStdString("grant_type=refresh_token&refresh_token="
                                  + QUrl::toPercentEncoding(QString::fromStdString(refreshToken))
                                        .toStdString()),
        {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(form.status, 200);
    for (const char *key : {"access_token", "id_token", "refresh_token", "user_id", "project_id"})
        QVERIFY2(form.json[key].is_string(), key);
    QCOMPARE(form.json["expires_in"], Json("3600"));
    QCOMPARE(form.json["token_type"], Json("Bearer"));
    QCOMPARE(form.json["user_id"], in.json["localId"]);
    // The access token and the ID token are the same value.
    QCOMPARE(form.json["access_token"], form.json["id_token"]);
    c.setToken(form.json["id_token"]);
    // The refreshed ID token is accepted by the document API: a 404 rather than a 401 shows that
    // authentication passed.
    QCOMPARE(c.get("some/doc").status, 404); // authenticated: the document is just missing

    // The same refresh sent as a JSON body also succeeds, so the endpoint accepts both content
    // types.
    HttpReply json = c.http().postJson(url, Json{{"grant_type", "refresh_token"},
                                                 {"refresh_token", refreshToken}});
    QCOMPARE(json.status, 200);
    // Any status other than 400 is returned as "status N", so a wrong status shows up in the
    // QCOMPARE failure instead of an empty message.
    auto refused = [&](const QByteArray &body) {
        HttpReply r = c.http().send("POST", url, body,
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
        return r.status == 400 ? message(r) : "status " + std::to_string(r.status);
    };
    QCOMPARE(refused("grant_type=refresh_token&refresh_token=forged"),
             std::string("INVALID_REFRESH_TOKEN"));
    QCOMPARE(refused("grant_type=refresh_token"), std::string("MISSING_REFRESH_TOKEN"));
    QCOMPARE(refused("grant_type=password&refresh_token=x"), std::string("INVALID_GRANT_TYPE"));
    // Without the key in the query the token endpoint answers 403, as the identity endpoint does
    // in apiKey.
    HttpReply noKey = c.http().send(
        "POST", _server.baseUrl() + "/securetoken.googleapis.com/v1/token",
        QByteArray::fromStdString("grant_type=refresh_token&refresh_token=" + refreshToken),
        {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(noKey.status, 403);
}

void TestDevserverAuth::expiredTokens()
{
    // The token lifetime is cut to five seconds, which the sign-up reply reports as expiresIn "5".
    DevServerProcess shortLived({"--test-open-rules", "--project", kTestProject, "--web-api-key", kTestWebApiKey,
                                 "--token-lifetime", "5"});
    QVERIFY(shortLived.start());
    StoreClient c(shortLived.baseUrl(), kTestProject, kTestWebApiKey);
    HttpReply up = c.signIn("short@example.com", "short-secret", true);
    QCOMPARE(up.json["expiresIn"], Json("5"));
    // Right after sign-up the token is still good, so the missing document gives 404, not 401.
    QCOMPARE(c.get("a/b").status, 404);
    // Polled rather than slept for: the token must run out, however slow the machine.
    QTRY_VERIFY_WITH_TIMEOUT(c.get("a/b").status == 401, 30000);
    // One more request after the poll saw a 401, so that the error body can be checked.
    HttpReply expired = c.get("a/b");
    QCOMPARE(expired.status, 401);
    QCOMPARE(expired.json["error"]["status"], Json("UNAUTHENTICATED"));
    HttpReply lookup = c.http().postJson(c.authUrl("accounts:lookup"),
                                         Json{{"idToken", c.token()}});
    // An expired but well-signed token is reported as TOKEN_EXPIRED, not as the INVALID_ID_TOKEN a
    // malformed token gets in errorCodes.
    QCOMPARE(message(lookup), std::string("TOKEN_EXPIRED"));
    // The refresh token is still accepted after the five-second ID token has run out, and the new
    // ID token it returns passes again.
    HttpReply renewed = c.http().postJson(
        shortLived.baseUrl() + "/securetoken.googleapis.com/v1/token?key=" + kTestWebApiKey,
        Json{{"grant_type", "refresh_token"}, {"refresh_token", up.json["refreshToken"]}});
    QCOMPARE(renewed.status, 200);
    c.setToken(renewed.json["id_token"]);
    QCOMPARE(c.get("a/b").status, 404);
}

void TestDevserverAuth::foreignTokens()
{
    // Another data folder has another signing secret: its tokens mean nothing here, even for
    // the same project, key and e-mail address.
    DevServerProcess other({"--test-open-rules", "--project", kTestProject, "--web-api-key", kTestWebApiKey});
    QVERIFY(other.start());
    StoreClient foreign(other.baseUrl(), kTestProject, kTestWebApiKey);
    QCOMPARE(foreign.signIn("known@example.com", "known-secret", true).status, 200);
    StoreClient here(_server.baseUrl(), kTestProject, kTestWebApiKey);
    here.setToken(foreign.token());
    // The same account exists on both servers, yet the other server's token gets a 401 here.
    QCOMPARE(here.get("a/b").status, 401);
}

void TestDevserverAuth::passwordsAreHashed()
{
    // Only the plain files directly in the shared server's folder are read, not its subfolders;
    // none may contain either password used in this file.
    QDir dir(_server.dataDir());
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains("known-secret"), qPrintable(name));
        QVERIFY2(!bytes.contains("six666"), qPrintable(name));
        // Masking with the group and other read bits must leave no bits set, so no file is
        // readable by anyone but its owner.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
}

void TestDevserverAuth::loopbackOnlyAndCleanStop()
{
    // This server gets no extra arguments, so the checks below cover the default start.
    DevServerProcess server;
    QVERIFY(server.start());
    // Each non-loopback IPv4 address of this host is tried; a connection within 3 s on any of them
    // would mean the server listens beyond loopback. A host with no such address skips the loop,
    // and only the stop checks remain.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, static_cast<quint16>(server.port()));
        QVERIFY2(!socket.waitForConnected(3000), qPrintable(address.toString()));
    }
    // stop() sends SIGTERM, and the server must then exit normally with code 0.
    server.stop();
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    // Exactly one line was written to standard output, and it must be the "listening on" line that
    // start() waited for.
    QCOMPARE(server.standardOutput().count('\n'), 1);
}

QTEST_GUILESS_MAIN(TestDevserverAuth)
#include "tst_devserver_auth.moc"
