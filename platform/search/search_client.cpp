/*
 * Sends debounced queries to the search service and reports only the newest answer. search()
 * stores the query, aborts the reply in flight and restarts the single-shot timer. When the timer
 * fires, _send() posts the body through one shared network manager and remembers the reply.
 * _onFinished() drops any reply that is no longer the remembered one, then turns the status, the
 * payload and the parse result into failed() or response(). The _disposed flag, set by dispose()
 * and by the destructor, stops every later send and signal.
 */
#include "platform/search/search_client.h"

#include "kivora_build_config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

namespace {

// One manager for every search client, owned by the application object, so that queries reuse
// the service's connection instead of opening one per keystroke.
QNetworkAccessManager *searchNetwork()
{
    // A QPointer: if the application object deletes the manager, the next call creates a new one
    // instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString configured(const kivora::config::BuildSetting &setting)
{
    return QString::fromStdString(setting.value());
}

} // namespace

SearchClient::Settings SearchClient::Settings::fromConfiguration()
{
    return {configured(kivora::config::search_app_id), configured(kivora::config::search_api_key),
            configured(kivora::config::search_host)};
}

SearchClient::SearchClient(QString indexName, QStringList facetFilters, Settings settings,
                           QObject *parent)
    : QObject(parent)
    , _indexName(std::move(indexName))
    , _facetFilters(std::move(facetFilters))
    , _settings(std::move(settings))
{
    // The timer is single-shot and search() restarts it, so with 200 ms a burst of keystrokes
    // sends only the last query.
    _debounce.setSingleShot(true);
    _debounce.setInterval(kDefaultDebounce);
    connect(&_debounce, &QTimer::timeout, this, &SearchClient::_send);
}

SearchClient::SearchClient(QString indexName, QStringList facetFilters, QObject *parent)
    : SearchClient(std::move(indexName), std::move(facetFilters), Settings::fromConfiguration(),
                   parent)
{
}

SearchClient::~SearchClient()
{
    dispose();
}

QUrl SearchClient::queryUrl(const Settings &settings, const QString &index)
{
    QString base = settings.host.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("https://") + settings.applicationId.toLower() +
               QStringLiteral("-dsn.algolia.net");
    else if (!base.contains(QLatin1String("://")))
        base = QStringLiteral("https://") + base;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString encodedIndex = QString::fromLatin1(QUrl::toPercentEncoding(index));
    return QUrl(base + QStringLiteral("/1/indexes/") + encodedIndex + QStringLiteral("/query"),
                QUrl::StrictMode);
}

QByteArray SearchClient::requestBody(const QString &query) const
{
    // Click analytics is requested on every query, and the facet filters go out in the order they
    // were given.
    QJsonObject body{{QStringLiteral("query"), query},
                     {QStringLiteral("facetFilters"), QJsonArray::fromStringList(_facetFilters)},
                     {QStringLiteral("clickAnalytics"), true}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void SearchClient::search(const QString &query)
{
    if (_disposed)
        return;
    _query = query;
    // The old reply is aborted before the timer restarts, so an answer to the previous query
    // cannot arrive while the new one waits.
    _abort();
    _debounce.start();
}

void SearchClient::dispose()
{
    _disposed = true;
    _debounce.stop();
    _abort();
}

void SearchClient::_abort()
{
    // _reply is cleared and this object disconnected before abort(), so the finished signal that
    // abort() raises never reaches _onFinished.
    if (QNetworkReply *reply = _reply.data()) {
        _reply.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void SearchClient::_send()
{
    if (_disposed)
        return;
    QNetworkRequest request(queryUrl(_settings, _indexName));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("X-Algolia-Application-Id"),
                         _settings.applicationId.toUtf8());
    request.setRawHeader(QByteArrayLiteral("X-Algolia-API-Key"), _settings.searchKey.toUtf8());
    QNetworkReply *reply = searchNetwork()->post(request, requestBody(_query));
    // Through the QPointer, _reply becomes null if the reply is deleted elsewhere, and
    // isRequestInFlight() then reports false.
    _reply = reply;
    // The lambda captures the reply so that _onFinished can compare it with the newest one.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { _onFinished(reply); });
}

void SearchClient::_onFinished(QNetworkReply *reply)
{
    // deleteLater comes first so that every return path below frees the reply.
    reply->deleteLater();
    if (reply != _reply.data() || _disposed)
        return; // an answer to an older query
    _reply.clear();
    // An invalid status means no HTTP answer arrived, so the network error text is used. A status
    // such as 404 gives "HTTP 404: " followed by the body's "message", or nothing after the colon
    // when there is none. A 200 reply whose body is not a JSON object fails with the parser's
    // text.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray payload = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    QString error;
    if (!status.isValid())
        error = reply->errorString();
    else if (status.toInt() != 200)
        error = QStringLiteral("HTTP %1: %2")
                    .arg(status.toInt())
                    .arg(document.object().value(QStringLiteral("message")).toString());
    else if (!document.isObject())
        error = QStringLiteral("The answer is not a JSON object: ") + parseError.errorString();
    if (!error.isEmpty()) {
        qDebug().noquote() << "Search of" << _indexName << "failed:" << error;
        Q_EMIT failed(error);
        return;
    }
    Q_EMIT response(document.object().toVariantMap());
}

} // namespace platform
