/*
 * Routes document reads and writes between the REST layer, the signed-in user's LocalStore and the
 * WriteQueue. Reads go through _remote, which rethrows a failure unless the store is unreachable
 * and a cache exists; in that case the cache answers. A read the store answers updates
 * StoreHealth, the queue's wait and its reachable flag. _switchUser rebuilds the LocalStore
 * whenever the signed-in uid changes and bumps _localGeneration, which each read checks after its
 * await before writing an answer into the cache. Writes are validated first, then either queued
 * when a cache exists or committed directly.
 */
#include "backend/firestore_client.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/firestore_rest.h"
#include "backend/local_store.h"
#include "backend/write_queue.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace backend {

namespace {

BackendError shutDown()
{
    return BackendError(BackendError::Service::Firestore, QStringLiteral("CANCELLED"),
                        QStringLiteral("The document store client was shut down."));
}

} // namespace

template<typename T>
QCoro::Task<std::optional<T>> FirestoreClient::_remote(QCoro::Task<T> call,
                                                       std::optional<BackendError> &failure)
{
    // The client may be deleted while the call is awaited, so the QPointer is checked before any
    // member is touched afterwards.
    QPointer<FirestoreClient> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<T> answer;
    try {
        answer = co_await std::move(call);
    } catch (const BackendError &error) {
        failure = error;
    }
    if (!self)
        throw shutDown();
    if (answer) {
        _noteAnswered(elapsed.elapsed());
        _queue->setReachable(true);
        co_return answer;
    }
    // A failure that WriteQueue::isUnreachable does not accept is rethrown unchanged, and so is
    // any failure when there is no cache to fall back on.
    if (!WriteQueue::isUnreachable(*failure) || !_local)
        throw *failure;
    // Marking the queue unreachable is what makes offline() true, so later reads go straight to
    // the cache.
    _queue->setReachable(false);
    co_return std::nullopt;
}

FirestoreClient::FirestoreClient(QNetworkAccessManager *manager, AuthClient *auth,
                                 const BackendOptions &options, QObject *parent)
    : QObject(parent)
    , _auth(auth)
    , _projectKey(options.projectId + QLatin1Char('@')
                  + (options.firestoreEmulatorHost.isEmpty() ? QStringLiteral("hosted")
                                                             : options.firestoreEmulatorHost))
    , _rest(new FirestoreRest(manager, auth, options, this))
{
    // A store that takes a write's connection but does not answer holds the call no longer
    // than a read.
    const int waitMs = options.readTimeoutMs > 0 ? options.readTimeoutMs
                                                 : BackendOptions::kDefaultReadTimeoutMs;
    // The queue commits through the REST layer together with the writes' uid, so _call cancels a
    // commit made for a user who is no longer signed in.
    _queue = new WriteQueue(
        [this](QList<Write> writes, QString uid) {
            return _rest->commit(std::move(writes), std::move(uid));
        },
        waitMs, this);
    connect(_queue, &WriteQueue::localChanged, this, &FirestoreClient::localChanged);
    if (_auth) {
        connect(_auth, &AuthClient::authStateChanged, this, &FirestoreClient::_switchUser);
        // Called once here so that a user who is already signed in gets a store at construction.
        _switchUser();
    }
}

FirestoreClient::~FirestoreClient()
{
    // The queue is a child object that QObject deletes only after _local has been destroyed, so it
    // must drop its pointer to the store first.
    _queue->setStore(nullptr);
}

void FirestoreClient::_switchUser()
{
    const QString uid = _auth && _auth->currentUser() ? _auth->currentUser()->uid : QString();
    // An unchanged signed-in user keeps the current store and generation.
    if (_local && _local->uid() == uid)
        return;
    _queue->setStore(nullptr);
    if (_local && uid.isEmpty()) {
        // Signed out: the cached documents go (they hold the account's data), the unsent
        // writes stay for the user's next sign-in.
        try {
            _local->clearCache();
        } catch (const BackendError &error) {
            qWarning("backend: the document cache could not be cleared: %s",
                     qPrintable(error.message()));
        }
    }
    _local.reset();
    // The generation is bumped even when no new store follows, so reads started under the old user
    // never write into a later store.
    ++_localGeneration;
    if (uid.isEmpty())
        return;
    try {
        _local = std::make_unique<LocalStore>(
            LocalStore::filePathFor(LocalStore::folder(), _projectKey, uid), uid, _rest->values());
    } catch (const BackendError &error) {
        // Without a store the client works online only: _remote rethrows every failure, and commit
        // goes straight to the store.
        qWarning("backend: no local persistence for this session (%s); reads and writes need the "
                 "network",
                 qPrintable(error.message()));
        return;
    }
    _queue->setStore(_local.get());
}

void FirestoreClient::_noteAnswered(qint64 elapsedMs)
{
    _health.answered(elapsedMs);
    // A write is held in the local views at once: like a read the cache can answer, it waits
    // for the store's acknowledgement only as long as the store's answers make worth it.
    _queue->setWaitMs(_health.cachedReadWaitMs(_rest->readTimeoutMs()));
}

const ValueJson &FirestoreClient::values() const
{
    return _rest->values();
}

bool FirestoreClient::offline() const
{
    return !_queue->reachable();
}

QString FirestoreClient::generateId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

QCoro::Task<DocumentSnapshot> FirestoreClient::getDocument(QString path)
{
    QPointer<FirestoreClient> self(this);
    // While offline, a held document is returned at once and _probe is started without being
    // awaited, to learn when the store is back.
    if (_local && offline()) {
        if (std::optional<DocumentSnapshot> held = _local->document(path)) {
            _probe(path, std::nullopt);
            co_return *held;
        }
    }
    const quint64 generation = _localGeneration;
    std::optional<BackendError> failure;
    const bool cached = _local && _local->document(path).has_value();
    // A cached copy lets the read give up early; a waitMs of 0 makes the REST layer wait the full
    // read time-out.
    const int waitMs = cached ? _health.cachedReadWaitMs(_rest->readTimeoutMs()) : 0;
    QCoro::Task<DocumentSnapshot> call = _rest->get(path, waitMs);
    const std::optional<DocumentSnapshot> answer = co_await _remote(std::move(call), failure);
    if (!self)
        throw shutDown();
    if (!answer) {
        // Reached only when _remote returned nullopt, which it does only when _local exists; a
        // document not held rethrows the unreachable failure.
        if (std::optional<DocumentSnapshot> held = _local->document(path))
            co_return *held;
        throw *failure;
    }
    const DocumentSnapshot &doc = *answer;
    // The generation check drops an answer that arrives after a user switch, because that answer
    // belongs to the previous session.
    if (_local && generation == _localGeneration) {
        _local->putRemote({doc});
        if (std::optional<DocumentSnapshot> held = _local->document(path);
            held && held->hasPendingWrites) {
            held->fromCache = false;
            co_return *held;
        }
    }
    co_return doc;
}

QCoro::Task<void> FirestoreClient::_probe(QString path, std::optional<Query> query)
{
    // While the store is unreachable the cache answers at once; one read at a time goes on in
    // the background to learn when the store is back.
    if (_probing)
        co_return;
    QPointer<FirestoreClient> self(this);
    // Set before the first await, so a second offline read that arrives meanwhile returns at once;
    // it is cleared only if the client still exists.
    _probing = true;
    const quint64 generation = _localGeneration;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        if (query) {
            QuerySnapshot answer = co_await _rest->query(*query);
            if (self && _local && generation == _localGeneration)
                _local->putRemote(answer.documents);
        } else {
            DocumentSnapshot doc = co_await _rest->get(path);
            if (self && _local && generation == _localGeneration)
                _local->putRemote({doc});
        }
        if (self) {
            // A probe that gets an answer ends offline mode and resets the waits, just as a
            // regular read would.
            _noteAnswered(elapsed.elapsed());
            _queue->setReachable(true);
        }
    } catch (const BackendError &) {
        // Still unreachable (or refused): the next read from the cache probes again.
    }
    if (self)
        _probing = false;
}

std::optional<DocumentSnapshot> FirestoreClient::localDocument(const QString &path)
{
    if (!_local)
        return std::nullopt;
    std::optional<DocumentSnapshot> held = _local->document(path);
    // fromCache reflects reachability at the moment of the call, not how the document got into the
    // cache.
    if (held)
        held->fromCache = offline();
    return held;
}

QList<DocumentSnapshot> FirestoreClient::localQuery(const Query &query)
{
    if (!_local)
        return {};
    QList<DocumentSnapshot> answer = _local->query(query);
    for (DocumentSnapshot &doc : answer)
        doc.fromCache = offline();
    return answer;
}

QCoro::Task<void> FirestoreClient::commit(QList<Write> writes)
{
    // A value the store cannot take fails here, before anything is queued.
    for (const Write &write : writes)
        write.toJson(_rest->values());
    // With a store, the queue applies the writes locally first; without one, the commit goes
    // straight out with an empty uid, so _call makes no user check.
    if (_local)
        co_await _queue->submit(std::move(writes));
    else
        co_await _rest->commit(std::move(writes), QString());
}

QCoro::Task<void> FirestoreClient::setDocument(QString path, QVariantMap data, bool merge)
{
    QList<Write> writes{Write::set(std::move(path), std::move(data), merge)};
    co_await commit(std::move(writes));
}

QCoro::Task<void> FirestoreClient::updateDocument(QString path, QVariantMap data)
{
    QList<Write> writes{Write::update(std::move(path), std::move(data))};
    co_await commit(std::move(writes));
}

QCoro::Task<void> FirestoreClient::deleteDocument(QString path)
{
    QList<Write> writes{Write::remove(std::move(path))};
    co_await commit(std::move(writes));
}

QCoro::Task<QString> FirestoreClient::addDocument(QString collectionPath, QVariantMap data)
{
    // The id is made here, so the path is known and returned even when the write is only queued.
    const QString path = collectionPath + QLatin1Char('/') + generateId();
    QList<Write> writes{Write::create(path, std::move(data))};
    co_await commit(std::move(writes));
    co_return path;
}

QCoro::Task<QuerySnapshot> FirestoreClient::runQuery(Query query)
{
    QPointer<FirestoreClient> self(this);
    // A query the store would refuse fails the same way offline.
    query.toStructuredQuery(_rest->values());
    if (_local && offline()) {
        // An offline query answers from the cache with a default readTime, while one probe runs
        // the query in the background.
        _probe(QString(), query);
        QuerySnapshot cached;
        cached.documents = _local->query(query);
        co_return cached;
    }
    const quint64 generation = _localGeneration;
    std::optional<BackendError> failure;
    // A query counts as cached only when the cache returns at least one document, so an empty
    // local answer waits the full time-out.
    const bool cached = _local && !_local->query(query).isEmpty();
    const int waitMs = cached ? _health.cachedReadWaitMs(_rest->readTimeoutMs()) : 0;
    QCoro::Task<QuerySnapshot> call = _rest->query(query, waitMs);
    std::optional<QuerySnapshot> answer = co_await _remote(std::move(call), failure);
    if (!self)
        throw shutDown();
    if (!answer) {
        QuerySnapshot cached;
        // Here too readTime stays default; the documents come only from the cache.
        cached.documents = _local->query(query);
        co_return cached;
    }
    QuerySnapshot snapshot = std::move(*answer);
    if (_local && generation == _localGeneration) {
        _local->putRemote(snapshot.documents);
        // The store's documents are stored first, and the result is then passed through the
        // cache's pending writes for this query.
        snapshot.documents = _local->withPendingWrites(query, std::move(snapshot.documents));
    }
    co_return snapshot;
}

QCoro::Task<qint64> FirestoreClient::count(Query query)
{
    QPointer<FirestoreClient> self(this);
    query.toStructuredQuery(_rest->values());
    if (_local && offline())
        co_return _local->query(query).size();
    std::optional<BackendError> failure;
    // A count passes no wait, so it always waits the full read time-out, even when the cache could
    // answer.
    QCoro::Task<qint64> call = _rest->count(query);
    const std::optional<qint64> counted = co_await _remote(std::move(call), failure);
    if (!self)
        throw shutDown();
    // The fallback counts only the documents the cache holds for the query, which can differ from
    // the store's count.
    co_return counted ? *counted : _local->query(query).size();
}

} // namespace backend
