/*
 * Polls one document or one query through FirestoreClient on a single-shot timer and emits only
 * what changed. Each read runs as a coroutine, and the timer is restarted only after the read
 * ends, so reads never overlap. Local write notifications compare the client's local view against
 * the last delivered value. _failing limits failure signals to one per outage.
 */
#include "backend/snapshot_poller.h"

#include "backend/firestore_client.h"

namespace backend {

SnapshotPoller::SnapshotPoller(FirestoreClient *client, QString documentPath, int intervalMs,
                               QObject *parent)
    : QObject(parent)
    , _client(client)
    , _documentPath(std::move(documentPath))
{
    // Without a client, no local changes are followed, and _poll returns at once.
    if (client)
        connect(client, &FirestoreClient::localChanged, this, &SnapshotPoller::_localChanged);
    // The timer is single shot and restarted at the end of each read, so the interval counts from
    // when a read finishes.
    _timer.setSingleShot(true);
    // An interval of zero or less falls back to kDefaultIntervalMs.
    _timer.setInterval(intervalMs > 0 ? intervalMs : kDefaultIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _poll(); });
}

SnapshotPoller::SnapshotPoller(FirestoreClient *client, Query query, int intervalMs,
                               QObject *parent)
    : QObject(parent)
    , _client(client)
    , _query(std::move(query))
{
    if (client)
        connect(client, &FirestoreClient::localChanged, this, &SnapshotPoller::_localChanged);
    _timer.setSingleShot(true);
    _timer.setInterval(intervalMs > 0 ? intervalMs : kDefaultIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _poll(); });
}

SnapshotPoller::~SnapshotPoller() = default;

void SnapshotPoller::start()
{
    // Repeated starts are ignored. If a read begun before a stop is still running, it is not
    // doubled, and its end restarts the timer.
    if (_running)
        return;
    _running = true;
    if (!_inFlight)
        _poll();
}

void SnapshotPoller::stop()
{
    // A read in flight is not cancelled; its result is dropped on return because _running is then
    // false.
    _running = false;
    _timer.stop();
}

void SnapshotPoller::_localChanged()
{
    // A write of this client shows at once, from the local views, before the store's answer.
    if (!_running || !_client || (!_lastDocument && !_lastQuery))
        return;
    // Nothing is emitted before the first store answer, since there is no last value to compare
    // against.
    if (_documentPath) {
        std::optional<DocumentSnapshot> held = _client->localDocument(*_documentPath);
        // When the client holds no local copy, the last store answer stands.
        if (held && !(*_lastDocument == *held)) {
            _lastDocument = held;
            Q_EMIT documentChanged(*held);
        }
        return;
    }
    QuerySnapshot local;
    local.documents = _client->localQuery(*_query);
    // The local snapshot carries the read time of the last store answer.
    local.readTime = _lastQuery->readTime;
    if (!_lastQuery->sameDocuments(local)) {
        _lastQuery = local;
        Q_EMIT queryChanged(local);
    }
}

void SnapshotPoller::_deliverError(const BackendError &error)
{
    // Only the first failure of an outage is emitted; a successful read clears _failing.
    if (_failing)
        return;
    _failing = true;
    Q_EMIT failed(error);
}

QCoro::Task<void> SnapshotPoller::_poll()
{
    // The poller may be deleted while the read is suspended, so `self` is checked before any
    // member is touched after the await.
    QPointer<SnapshotPoller> self(this);
    if (!_running || !_client)
        co_return;
    _inFlight = true;
    std::optional<BackendError> failure;
    std::optional<DocumentSnapshot> document;
    std::optional<QuerySnapshot> result;
    try {
        if (_documentPath)
            document = co_await _client->getDocument(*_documentPath);
        else
            result = co_await _client->runQuery(*_query);
    } catch (const BackendError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = BackendError(BackendError::Service::Firestore, QStringLiteral("INTERNAL"),
                               QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    _inFlight = false;
    if (!_running)
        co_return;
    if (failure) {
        _deliverError(*failure);
    } else {
        // For example, the first read always emits, and an identical second read emits nothing.
        // The first success after a failure emits even when equal.
        const bool resumed = _failing;
        _failing = false;
        if (document && (resumed || !_lastDocument || !(*_lastDocument == *document))) {
            _lastDocument = document;
            Q_EMIT documentChanged(*document);
        } else if (result && (resumed || !_lastQuery || !_lastQuery->sameDocuments(*result))) {
            _lastQuery = result;
            Q_EMIT queryChanged(*result);
        }
    }
    // The timer is restarted after failed reads too, so polling goes on through an outage.
    if (self && _running)
        _timer.start();
}

} // namespace backend
