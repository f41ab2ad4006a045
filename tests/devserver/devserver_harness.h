#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// QCOMPARE of two json values weighs QtTest's qfloat16 overload, which needs the complete type.
#include <QtCore/qfloat16.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

using Json = nlohmann::json;

// The real kivora-devserver as a child process on loopback, with its own data folder. The
// folder outlives stop() and kill() so that a test can restart on the same data.
class DevServerProcess {
public:
    explicit DevServerProcess(QStringList extraArguments = {});
    ~DevServerProcess();

    // Starts and waits (up to 30 s) for the "listening on" line; false with a warning on failure.
    bool start(const QStringList &moreArguments = {});
    void stop();       // SIGTERM, then waits for the exit
    void killHard();   // SIGKILL, then waits for the exit
    qint64 pid() const { return _process.processId(); }
    int exitCode() const { return _process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return _process.exitStatus(); }

    // The server's executable.
    static QString program();

    QString dataDir() const { return _dir.path(); }
    QString baseUrl() const { return _baseUrl; }
    int port() const { return _port; }
    QByteArray standardOutput() const { return _stdout; }

private:
    QTemporaryDir _dir;
    QStringList _arguments;
    QProcess _process;
    QString _baseUrl;
    int _port = 0;
    QByteArray _stdout;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
    Json json;          // the parsed body, discarded when it is not JSON
    QString errorText;  // transport failures only
};

// Blocking HTTP over Qt Network, for test code.
class TestHttp {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    HttpReply send(const QByteArray &method, const QString &url, const QByteArray &body = {},
                   const Headers &headers = {});
    HttpReply postJson(const QString &url, const Json &body, const Headers &headers = {});

private:
    QNetworkAccessManager _manager;
};

// The document store and authentication calls the tests make, with one signed-in user.
class StoreClient {
public:
    StoreClient(const QString &baseUrl, std::string project, std::string webApiKey);

    // Signs up a new user (or signs in when `signUp` is false) and keeps its ID token.
    HttpReply signIn(const std::string &email, const std::string &password, bool signUp);
    void setToken(const std::string &token) { _token = token; }
    const std::string &token() const { return _token; }

    std::string name(const std::string &path) const; // full document name
    QString documentsUrl(const std::string &suffix = {}) const;
    QString authUrl(const std::string &method) const;

    HttpReply call(const QByteArray &method, const QString &url, const Json &body = nullptr);
    HttpReply commit(const Json &writes);
    HttpReply runQuery(const Json &structuredQuery);
    // The ids of the documents the query answers with, in order; one entry "HTTP <status>
    // <body>" when it fails.
    QStringList queryIds(const Json &structuredQuery);
    // The query's count aggregation; -1 when it fails.
    qint64 count(const Json &structuredQuery);
    HttpReply get(const std::string &path);
    // Writes one document with the given fields (an update without precondition).
    HttpReply put(const std::string &path, const Json &fields);

    TestHttp &http() { return _http; }
    const std::string &project() const { return _project; }
    const std::string &webApiKey() const { return _webApiKey; }

private:
    QString _baseUrl;
    std::string _project;
    std::string _webApiKey;
    std::string _token;
    TestHttp _http;
};

// The web API key of a data folder's server, read from its demo account (seeded servers) or
// fixed with --web-api-key (all others in these tests).
inline constexpr const char *kTestWebApiKey = "test-web-api-key";
inline constexpr const char *kTestProject = "demo";
