#include "backend/firestore_client.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/local_store.h"
#include "backend/rest_call.h"
#include "backend/write_queue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace backend {

namespace {

BackendError shutDown()
{
    return BackendError(BackendError::Service::Firestore, QStringLiteral("CANCELLED"),
                        QStringLiteral("The document store client was shut down."));
}

[[noreturn]] void malformed(const QString &what)
{
    throw BackendError(BackendError::Service::Firestore, QStringLiteral("INTERNAL"),
                       QStringLiteral("Malformed answer of the document store: ") + what);
}

Timestamp timeOf(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    bool ok = false;
    Timestamp t = Timestamp::parse(value.toString(), &ok);
    if (!ok)
        malformed(QStringLiteral("bad time ") + value.toString());
    return t;
}

QJsonArray arrayAnswer(const QJsonDocument &answer)
{
    if (!answer.isArray())
        malformed(QStringLiteral("expected a list of results"));
    return answer.array();
}

} // namespace

FirestoreClient::FirestoreClient(QNetworkAccessManager *manager, AuthClient *auth,
                                 const BackendOptions &options, QObject *parent)
    : QObject(parent)
    , _manager(manager)
    , _auth(auth)
    , _apiKey(options.apiKey)
    , _projectKey(options.projectId + QLatin1Char('@')
                  + (options.firestoreEmulatorHost.isEmpty() ? QStringLiteral("hosted")
                                                             : options.firestoreEmulatorHost))
    , _readTimeoutMs(options.readTimeoutMs > 0 ? options.readTimeoutMs
                                               : BackendOptions::kDefaultReadTimeoutMs)
    , _values(QStringLiteral("projects/") + options.projectId
              + QStringLiteral("/databases/(default)/documents"))
{
    _baseUrl = (options.firestoreEmulatorHost.isEmpty()
                    ? QStringLiteral("https://firestore.googleapis.com")
                    : QStringLiteral("http://") + options.firestoreEmulatorHost)
        + QStringLiteral("/v1/");
    _queue = new WriteQueue(
        [this](QList<Write> writes, QString uid) {
            return _remoteCommit(std::move(writes), std::move(uid));
        },
        _readTimeoutMs, this);
    connect(_queue, &WriteQueue::localChanged, this, &FirestoreClient::localChanged);
    if (_auth) {
        connect(_auth, &AuthClient::authStateChanged, this, &FirestoreClient::_switchUser);
        _switchUser();
    }
}

FirestoreClient::~FirestoreClient()
{
    _queue->setStore(nullptr);
}

void FirestoreClient::_switchUser()
{
    const QString uid = _auth && _auth->currentUser() ? _auth->currentUser()->uid : QString();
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
    ++_localGeneration;
    if (uid.isEmpty())
        return;
    try {
        _local = std::make_unique<LocalStore>(
            LocalStore::filePathFor(LocalStore::folder(), _projectKey, uid), uid, _values);
    } catch (const BackendError &error) {
        qWarning("backend: no local persistence for this session (%s); reads and writes need the "
                 "network",
                 qPrintable(error.message()));
        return;
    }
    _queue->setStore(_local.get());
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

QCoro::Task<QJsonDocument> FirestoreClient::_call(QString pathAndVerb, QJsonObject body,
                                                  int timeoutMs, QString uid)
{
    QPointer<FirestoreClient> self(this);
    QUrl url(_baseUrl + pathAndVerb);
    if (!_apiKey.isEmpty())
        url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(_apiKey)));
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    for (int attempt = 0;; ++attempt) {
        QString token;
        std::optional<BackendError> tokenFailure;
        try {
            if (_auth)
                token = co_await _auth->idToken(attempt > 0);
        } catch (const BackendError &error) {
            tokenFailure = error;
        }
        if (!self)
            throw shutDown();
        if (!uid.isEmpty() && (!_auth || !_auth->currentUser() || _auth->currentUser()->uid != uid))
            throw BackendError(BackendError::Service::Firestore, QStringLiteral("CANCELLED"),
                               QStringLiteral("The writes belong to a user who is not signed in."));
        if (tokenFailure) {
            // The store call failed for want of a token: report it as the store's failure.
            throw BackendError(BackendError::Service::Firestore, tokenFailure->status(),
                               QStringLiteral("The sign-in could not be renewed: ")
                                   + tokenFailure->message(),
                               {}, tokenFailure->httpStatus());
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::optional<BackendError> failure;
        QJsonDocument answer;
        try {
            answer = co_await RestCall::send(_manager, BackendError::Service::Firestore, request,
                                             "POST", payload);
        } catch (const BackendError &error) {
            failure = error;
        }
        if (!self)
            throw shutDown();
        if (!failure)
            co_return answer;
        if (attempt == 0 && !token.isEmpty() && failure->status() == QLatin1String("UNAUTHENTICATED"))
            continue;
        throw *failure;
    }
}

DocumentSnapshot FirestoreClient::_document(const QJsonObject &json) const
{
    DocumentSnapshot doc;
    const QJsonValue name = json.value(QLatin1String("name"));
    if (!name.isString())
        malformed(QStringLiteral("a document without a name"));
    doc.path = _values.pathOf(name.toString());
    doc.exists = true;
    doc.data = _values.decodeFields(json.value(QLatin1String("fields")));
    doc.createTime = timeOf(json.value(QLatin1String("createTime")));
    doc.updateTime = timeOf(json.value(QLatin1String("updateTime")));
    return doc;
}

QCoro::Task<DocumentSnapshot> FirestoreClient::getDocument(QString path)
{
    QPointer<FirestoreClient> self(this);
    if (_local && offline()) {
        if (std::optional<DocumentSnapshot> held = _local->document(path)) {
            _probe(path, std::nullopt);
            co_return *held;
        }
    }
    const quint64 generation = _localGeneration;
    std::optional<BackendError> failure;
    DocumentSnapshot doc;
    try {
        doc = co_await _remoteGet(path);
    } catch (const BackendError &error) {
        failure = error;
    }
    if (!self)
        throw shutDown();
    if (failure) {
        _readFailed(*failure);
        if (std::optional<DocumentSnapshot> held = _local->document(path))
            co_return *held;
        throw *failure;
    }
    _queue->setReachable(true);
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

void FirestoreClient::_readFailed(const BackendError &error)
{
    if (!WriteQueue::isUnreachable(error) || !_local)
        throw error;
    _queue->setReachable(false);
}

QCoro::Task<void> FirestoreClient::_probe(QString path, std::optional<Query> query)
{
    // While the store is unreachable the cache answers at once; one read at a time goes on in
    // the background to learn when the store is back.
    if (_probing)
        co_return;
    QPointer<FirestoreClient> self(this);
    _probing = true;
    const quint64 generation = _localGeneration;
    try {
        if (query) {
            QuerySnapshot answer = co_await _remoteQuery(*query);
            if (self && _local && generation == _localGeneration)
                _local->putRemote(answer.documents);
        } else {
            DocumentSnapshot doc = co_await _remoteGet(path);
            if (self && _local && generation == _localGeneration)
                _local->putRemote({doc});
        }
        if (self)
            _queue->setReachable(true);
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

QCoro::Task<DocumentSnapshot> FirestoreClient::_remoteGet(QString path)
{
    QPointer<FirestoreClient> self(this);
    const QString name = _values.fullName(path);
    // Arguments are built before the await: GCC 12 cannot keep literal temporaries across it.
    QString target = _values.documentsRoot() + QStringLiteral(":batchGet");
    QJsonObject body{{QStringLiteral("documents"), QJsonArray{name}}};
    const QJsonDocument answer = co_await _call(std::move(target), std::move(body), _readTimeoutMs);
    if (!self)
        throw shutDown();
    for (const QJsonValue &entry : arrayAnswer(answer)) {
        const QJsonObject object = entry.toObject();
        if (object.contains(QLatin1String("found")))
            co_return _document(object.value(QLatin1String("found")).toObject());
        if (object.contains(QLatin1String("missing"))) {
            DocumentSnapshot missing;
            missing.path = path;
            co_return missing;
        }
    }
    malformed(QString::fromLatin1("batchGet gave neither found nor missing"));
}

QCoro::Task<void> FirestoreClient::commit(QList<Write> writes)
{
    // A value the store cannot take fails here, before anything is queued.
    for (const Write &write : writes)
        write.toJson(_values);
    if (_local)
        co_await _queue->submit(std::move(writes));
    else
        co_await _remoteCommit(std::move(writes), QString());
}

QCoro::Task<void> FirestoreClient::_remoteCommit(QList<Write> writes, QString uid)
{
    QJsonArray list;
    for (const Write &write : writes)
        list.append(write.toJson(_values));
    QString target = _values.documentsRoot() + QStringLiteral(":commit");
    QJsonObject body{{QStringLiteral("writes"), list}};
    co_await _call(std::move(target), std::move(body), RestCall::kDefaultTimeoutMs, std::move(uid));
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
    const QString path = collectionPath + QLatin1Char('/') + generateId();
    QList<Write> writes{Write::create(path, std::move(data))};
    co_await commit(std::move(writes));
    co_return path;
}

QCoro::Task<QuerySnapshot> FirestoreClient::runQuery(Query query)
{
    QPointer<FirestoreClient> self(this);
    // A query the store would refuse fails the same way offline.
    query.toStructuredQuery(_values);
    if (_local && offline()) {
        _probe(QString(), query);
        QuerySnapshot cached;
        cached.documents = _local->query(query);
        co_return cached;
    }
    const quint64 generation = _localGeneration;
    std::optional<BackendError> failure;
    QuerySnapshot snapshot;
    try {
        snapshot = co_await _remoteQuery(query);
    } catch (const BackendError &error) {
        failure = error;
    }
    if (!self)
        throw shutDown();
    if (failure) {
        _readFailed(*failure);
        QuerySnapshot cached;
        cached.documents = _local->query(query);
        co_return cached;
    }
    _queue->setReachable(true);
    if (_local && generation == _localGeneration) {
        _local->putRemote(snapshot.documents);
        snapshot.documents = _local->withPendingWrites(query, std::move(snapshot.documents));
    }
    co_return snapshot;
}

QCoro::Task<QuerySnapshot> FirestoreClient::_remoteQuery(Query query)
{
    QPointer<FirestoreClient> self(this);
    const QJsonObject structured = query.toStructuredQuery(_values);
    QString target = _values.fullName(query.parentPath) + QStringLiteral(":runQuery");
    QJsonObject body{{QStringLiteral("structuredQuery"), structured}};
    const QJsonDocument answer = co_await _call(std::move(target), std::move(body), _readTimeoutMs);
    if (!self)
        throw shutDown();
    QuerySnapshot snapshot;
    const QJsonArray results = arrayAnswer(answer);
    snapshot.documents.reserve(results.size());
    for (const QJsonValue &entry : results) {
        const QJsonObject object = entry.toObject();
        const QJsonValue readTime = object.value(QLatin1String("readTime"));
        if (readTime.isString())
            snapshot.readTime = timeOf(readTime);
        const QJsonValue document = object.value(QLatin1String("document"));
        if (document.isObject())
            snapshot.documents.append(_document(document.toObject()));
    }
    co_return snapshot;
}

QCoro::Task<qint64> FirestoreClient::count(Query query)
{
    QPointer<FirestoreClient> self(this);
    QJsonObject structured = query.toStructuredQuery(_values);
    if (_local && offline())
        co_return _local->query(query).size();
    const QJsonObject aggregation{{QStringLiteral("alias"), QStringLiteral("count")},
                                  {QStringLiteral("count"), QJsonObject()}};
    const QJsonObject body{
        {QStringLiteral("structuredAggregationQuery"),
         QJsonObject{{QStringLiteral("aggregations"), QJsonArray{aggregation}},
                     {QStringLiteral("structuredQuery"), structured}}}};
    QString target = _values.fullName(query.parentPath) + QStringLiteral(":runAggregationQuery");
    std::optional<BackendError> failure;
    QJsonDocument answer;
    try {
        answer = co_await _call(std::move(target), body, _readTimeoutMs);
    } catch (const BackendError &error) {
        failure = error;
    }
    if (!self)
        throw shutDown();
    if (failure) {
        _readFailed(*failure);
        co_return _local->query(query).size();
    }
    _queue->setReachable(true);
    for (const QJsonValue &entry : arrayAnswer(answer)) {
        const QJsonValue value = entry[QLatin1String("result")][QLatin1String("aggregateFields")]
                                      [QLatin1String("count")];
        if (value.isObject())
            co_return _values.decode(value).toLongLong();
    }
    malformed(QString::fromLatin1("no count in the aggregation result"));
}

} // namespace backend
