#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

class QNetworkReply;
class QNetworkRequest;

namespace platform {

// A client of the hosted search service's query call (POST {host}/1/indexes/{index}/query) for
// one index and one set of facet filters (all of which a hit must match). Each search() names
// the newest query: it aborts the request in flight, and the query is sent once no newer one
// came for debounce() (one POST per query sent). Only the answer to the newest query is
// delivered, as response(); a failed request is logged and delivered as failed(), and the
// caller's list keeps what it showed.
//
// Requests carry the application id and the search-only key in the X-Algolia-Application-Id
// and X-Algolia-API-Key headers (the key is never logged), with click analytics requested. The
// facet filters are conjunctive, so disjunctive faceting needs no further request. Main thread only. Owned by its parent; dispose() or deleting it ends
// every request and no signal comes afterwards.
class SearchClient : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDebounce{200};

    struct Settings
    {
        QString applicationId;
        QString searchKey;
        // Scheme and host (and port) of the service; empty means the hosted service over HTTPS
        // at "{applicationId}-dsn.algolia.net".
        QString host;

        // From the build's configuration (KIVORA_SEARCH_APP_ID, KIVORA_SEARCH_API_KEY,
        // KIVORA_SEARCH_HOST, each overridable by the environment variable of that name).
        static Settings fromConfiguration();
    };

    SearchClient(QString indexName, QStringList facetFilters, Settings settings,
                 QObject *parent = nullptr);
    // With Settings::fromConfiguration().
    SearchClient(QString indexName, QStringList facetFilters, QObject *parent = nullptr);
    ~SearchClient() override;

    // The address of the query call for `index` (percent-encoded in the path).
    static QUrl queryUrl(const Settings &settings, const QString &index);
    // The JSON body sent for `query`.
    QByteArray requestBody(const QString &query) const;

    const QString &indexName() const { return _indexName; }
    const QStringList &facetFilters() const { return _facetFilters; }
    // The query of the last search(); empty before.
    const QString &query() const { return _query; }

    void setDebounce(std::chrono::milliseconds debounce) { _debounce.setInterval(debounce); }
    std::chrono::milliseconds debounce() const { return _debounce.intervalAsDuration(); }

    // Makes `query` the newest one (see the class comment). Nothing happens once disposed.
    void search(const QString &query);
    // Ends the pending and the running request; no signal comes afterwards.
    void dispose();
    bool isDisposed() const { return _disposed; }
    // A request was sent and has not been answered yet.
    bool isRequestInFlight() const { return !_reply.isNull(); }

Q_SIGNALS:
    // The service's answer to the newest query: "hits", "nbHits", "query" and the other keys it
    // sent, as a JSON object.
    void response(const QVariantMap &response);
    void failed(const QString &error);

private:
    void _send();
    void _onFinished(QNetworkReply *reply);
    void _abort();

    QString _indexName;
    QStringList _facetFilters;
    Settings _settings;
    QString _query;
    QTimer _debounce;
    QPointer<QNetworkReply> _reply;
    bool _disposed = false;
};

} // namespace platform
