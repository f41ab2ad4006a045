/*
 * Starts a kivora-devserver child over a temporary data folder on a port the server picks itself,
 * and learns that port from its first "listening on" output line. It also sends blocking HTTP
 * requests through Qt's network stack and reaches the store's REST routes (commit, runQuery,
 * aggregation count, get) and the identity sign-up and sign-in through one client. StoreClient is
 * built on a base URL such as the one start() captures. Its calls carry a Bearer token only after
 * a successful signIn, and they keep the last token obtained.
 */
#include "devserver_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

DevServerProcess::DevServerProcess(QStringList extraArguments)
    : _arguments(std::move(extraArguments))
{
    // Standard error is forwarded to the test's own output, while standard output stays captured
    // for the listening line.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that is killed must not leave its server behind holding the data folder's locks.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

DevServerProcess::~DevServerProcess()
{
    if (_process.state() != QProcess::NotRunning)
        stop();
}

QString DevServerProcess::program()
{
    // The path is fixed when this is compiled.
    return QStringLiteral(KIVORA_DEVSERVER_PATH);
}

bool DevServerProcess::start(const QStringList &moreArguments)
{
    // Cleared so that a restart parses only this run's output.
    _stdout.clear();
    // Port 0 lets the server choose a free port, reported in its listening line.
    QStringList args = {"--data", _dir.path(), "--port", "0"};
    args << _arguments << moreArguments;
    _process.start(program(), args);
    if (!_process.waitForStarted(30000)) {
        qWarning("kivora-devserver did not start: %s", qPrintable(_process.errorString()));
        return false;
    }
    // The trailing "\n" is required, so a partial read such as "...:401" cannot match before the
    // port digits are complete.
    static const QRegularExpression line(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))\\n"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // The wait is clamped to at least 1 ms because -1 means no timeout to Qt's waitFor calls.
        // The loop stops early only when the process has exited and no data came.
        if (!_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))
            && _process.state() == QProcess::NotRunning)
            break;
        // Output is accumulated because the line can arrive in several pieces.
        _stdout += _process.readAllStandardOutput();
        auto match = line.match(QString::fromUtf8(_stdout));
        if (match.hasMatch()) {
            _baseUrl = match.captured(1);
            _port = match.captured(2).toInt();
            return true;
        }
    }
    qWarning("kivora-devserver gave no listening line; output: %s", _stdout.constData());
    return false;
}

void DevServerProcess::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // Sends SIGTERM first; a server still running after 30 s gets SIGKILL.
    _process.terminate();
    if (!_process.waitForFinished(30000))
        killHard();
    // Keeps the output written during shutdown for later inspection.
    _stdout += _process.readAllStandardOutput();
}

void DevServerProcess::killHard()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
    _process.waitForFinished(30000);
}

HttpReply TestHttp::send(const QByteArray &method, const QString &url, const QByteArray &body,
                         const Headers &headers)
{
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    // A request with no progress for 60 s is aborted and shows up as status 0.
    request.setTransferTimeout(60000);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // JSON is the default type, and only for a request that has a body and no type of its own.
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = _manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished before the connection would never emit finished again, so the loop
    // is skipped then.
    if (!reply->isFinished())
        loop.exec();
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // Status 0 means no HTTP answer arrived, so the network error text is kept instead.
    if (out.status == 0)
        out.errorText = reply->errorString();
    // Parsing without exceptions turns an empty or non-JSON body into a discarded value instead of
    // throwing.
    out.json = Json::parse(out.body.toStdString(), nullptr, false);
    // The reply belongs to the manager and is freed when an event loop next runs.
    reply->deleteLater();
    return out;
}

HttpReply TestHttp::postJson(const QString &url, const Json &body, const Headers &headers)
{
    return send("POST", url, QByteArray::fromStdString(body.dump()), headers);
}

StoreClient::StoreClient(const QString &baseUrl, std::string project, std::string webApiKey)
    : _baseUrl(baseUrl), _project(std::move(project)), _webApiKey(std::move(webApiKey))
{
}

HttpReply StoreClient::signIn(const std::string &email, const std::string &password, bool signUp)
{
    HttpReply reply = _http.postJson(
        authUrl(signUp ? "accounts:signUp" : "accounts:signInWithPassword"),
        Json{{"email", email}, {"password", password}, {"returnSecureToken", true}});
    // The token is replaced only on success; a failed sign-in leaves any earlier token in use.
    if (reply.status == 200 && reply.json.is_object() && reply.json.contains("idToken"))
        _token = reply.json["idToken"].get<std::string>();
    return reply;
}

std::string StoreClient::name(const std::string &path) const
{
    // This is the resource name used inside writes, without "/v1" or the base URL.
    return "projects/" + _project + "/databases/(default)/documents/" + path;
}

QString StoreClient::documentsUrl(const std::string &suffix) const
{
    return _baseUrl + QString::fromStdString("/v1/projects/" + _project
                                             + "/databases/(default)/documents" + suffix);
}

QString StoreClient::authUrl(const std::string &method) const
{
    return _baseUrl
        + QString::fromStdString("/identitytoolkit.googleapis.com/v1/" + method + "?key="
                                 + _webApiKey);
}

HttpReply StoreClient::call(const QByteArray &method, const QString &url, const Json &body)
{
    TestHttp::Headers headers;
    // With no token the request goes out unauthenticated, so the store's rules see no login.
    if (!_token.empty())
        headers.append({"Authorization", QByteArray::fromStdString("Bearer " + _token)});
    // A null body sends nothing, so a GET carries no body or JSON type.
    return _http.send(method, url, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                      headers);
}

HttpReply StoreClient::commit(const Json &writes)
{
    return call("POST", documentsUrl(":commit"), Json{{"writes", writes}});
}

HttpReply StoreClient::runQuery(const Json &structuredQuery)
{
    return call("POST", documentsUrl(":runQuery"), Json{{"structuredQuery", structuredQuery}});
}

QStringList StoreClient::queryIds(const Json &structuredQuery)
{
    const HttpReply reply = runQuery(structuredQuery);
    if (reply.status != 200)
        return {QStringLiteral("HTTP %1 %2").arg(reply.status).arg(QString::fromUtf8(reply.body))};
    QStringList ids;
    for (const Json &row : reply.json) {
        if (row.contains("document")) {
            const std::string name = row["document"]["name"].get<std::string>();
            // The id is the last path segment of the document name.
            ids << QString::fromStdString(name.substr(name.rfind('/') + 1));
        }
    }
    return ids;
}

qint64 StoreClient::count(const Json &structuredQuery)
{
    const Json body = {
        {"structuredAggregationQuery",
         {{"structuredQuery", structuredQuery},
          {"aggregations", Json::array({{{"alias", "n"}, {"count", Json::object()}}})}}}};
    const HttpReply reply = call("POST", documentsUrl(":runAggregationQuery"), body);
    // -1 marks any failed or empty answer, since a real count is never negative.
    if (reply.status != 200 || !reply.json.is_array() || reply.json.empty())
        return -1;
    // The REST form carries integers as strings.
    return std::stoll(
        reply.json[0]["result"]["aggregateFields"]["n"]["integerValue"].get<std::string>());
}

HttpReply StoreClient::get(const std::string &path)
{
    return call("GET", documentsUrl("/" + path));
}

HttpReply StoreClient::put(const std::string &path, const Json &fields)
{
    // A one-write commit replaces the document at path with exactly these fields.
    return commit(Json::array({{{"update", {{"name", name(path)}, {"fields", fields}}}}}));
}
