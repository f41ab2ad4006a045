/*
 * Builds and sends the document store's REST calls as POST requests through _call: batchGet for
 * one document, runQuery, runAggregationQuery for counts, and commit for writes. _call adds the
 * API key, takes the ID token from AuthClient, sets a transfer time-out and retries once with a
 * forced refresh after UNAUTHENTICATED. Answers become snapshots through ValueJson, which converts
 * between full resource names and paths below the documents root, and decodes field values. An
 * answer of the wrong shape throws INTERNAL.
 */
#include "backend/firestore_rest.h"

#include "backend/auth_client.h"
#include "backend/rest_call.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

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
    // A missing or non-string time gives the default Timestamp; a present but unparsable one
    // throws.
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

FirestoreRest::FirestoreRest(QNetworkAccessManager *manager, AuthClient *auth,
                             const BackendOptions &options, QObject *parent)
    : QObject(parent)
    , _manager(manager)
    , _auth(auth)
    , _apiKey(options.apiKey)
    , _readTimeoutMs(options.readTimeoutMs > 0 ? options.readTimeoutMs
                                               : BackendOptions::kDefaultReadTimeoutMs)
    , _values(QStringLiteral("projects/") + options.projectId
              + QStringLiteral("/databases/(default)/documents"))
{
    // An emulator host is reached over plain HTTP at host:port, the hosted service over HTTPS;
    // both get the "/v1/" prefix.
    _baseUrl = (options.firestoreEmulatorHost.isEmpty()
                    ? QStringLiteral("https://firestore.googleapis.com")
                    : QStringLiteral("http://") + options.firestoreEmulatorHost)
        + QStringLiteral("/v1/");
}

QCoro::Task<QJsonDocument> FirestoreRest::_call(QString pathAndVerb, QJsonObject body,
                                                  int timeoutMs, QString uid)
{
    QPointer<FirestoreRest> self(this);
    QUrl url(_baseUrl + pathAndVerb);
    // The percent-encoded key becomes the whole query string of every call.
    if (!_apiKey.isEmpty())
        url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(_apiKey)));
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Attempt 0 uses the current token and attempt 1 forces a refresh; only attempt 0 can reach
    // continue, so at most two requests go out.
    for (int attempt = 0;; ++attempt) {
        QString token;
        std::optional<BackendError> tokenFailure;
        try {
            // Without an AuthClient the token stays empty and no Authorization header is sent.
            if (_auth)
                token = co_await _auth->idToken(attempt > 0);
        } catch (const BackendError &error) {
            tokenFailure = error;
        }
        if (!self)
            throw shutDown();
        // Checked after the token await on every attempt, so a commit made for one user is
        // cancelled if another user, or nobody, is signed in by then.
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
        // setTransferTimeout aborts the request when no data moves for timeoutMs.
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
        // A retry happens only after a token was actually sent; a fresh token cannot change the
        // answer to an unauthenticated request.
        if (attempt == 0 && !token.isEmpty() && failure->status() == QLatin1String("UNAUTHENTICATED"))
            continue;
        throw *failure;
    }
}

DocumentSnapshot FirestoreRest::_document(const QJsonObject &json) const
{
    DocumentSnapshot doc;
    const QJsonValue name = json.value(QLatin1String("name"));
    if (!name.isString())
        malformed(QStringLiteral("a document without a name"));
    // pathOf strips the documents root from the resource name, leaving a path such as
    // "members/m1".
    doc.path = _values.pathOf(name.toString());
    doc.exists = true;
    doc.data = _values.decodeFields(json.value(QLatin1String("fields")));
    doc.createTime = timeOf(json.value(QLatin1String("createTime")));
    doc.updateTime = timeOf(json.value(QLatin1String("updateTime")));
    return doc;
}

QCoro::Task<DocumentSnapshot> FirestoreRest::get(QString path, int waitMs)
{
    // A waitMs of 0 or less means the full read time-out.
    const int timeoutMs = waitMs > 0 ? waitMs : _readTimeoutMs;
    QPointer<FirestoreRest> self(this);
    const QString name = _values.fullName(path);
    // Arguments are built before the await: GCC 12 cannot keep literal temporaries across it.
    QString target = _values.documentsRoot() + QStringLiteral(":batchGet");
    QJsonObject body{{QStringLiteral("documents"), QJsonArray{name}}};
    const QJsonDocument answer = co_await _call(std::move(target), std::move(body), timeoutMs);
    if (!self)
        throw shutDown();
    // batchGet answers with a list, and the first entry holding found or missing decides; a
    // missing document comes back with exists false and the caller's path.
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

QCoro::Task<QuerySnapshot> FirestoreRest::query(Query query, int waitMs)
{
    const int timeoutMs = waitMs > 0 ? waitMs : _readTimeoutMs;
    QPointer<FirestoreRest> self(this);
    const QJsonObject structured = query.toStructuredQuery(_values);
    QString target = _values.fullName(query.parentPath) + QStringLiteral(":runQuery");
    QJsonObject body{{QStringLiteral("structuredQuery"), structured}};
    const QJsonDocument answer = co_await _call(std::move(target), std::move(body), timeoutMs);
    if (!self)
        throw shutDown();
    QuerySnapshot snapshot;
    const QJsonArray results = arrayAnswer(answer);
    snapshot.documents.reserve(results.size());
    // Entries without a document object are skipped, but any readTime they carry still counts; the
    // last one seen wins.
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

QCoro::Task<void> FirestoreRest::commit(QList<Write> writes, QString uid)
{
    QJsonArray list;
    for (const Write &write : writes)
        list.append(write.toJson(_values));
    QString target = _values.documentsRoot() + QStringLiteral(":commit");
    QJsonObject body{{QStringLiteral("writes"), list}};
    // Commits use RestCall's default time-out rather than the read time-out, and they pass the uid
    // so _call can refuse writes for a user who is no longer signed in.
    co_await _call(std::move(target), std::move(body), RestCall::kDefaultTimeoutMs, std::move(uid));
}

QCoro::Task<qint64> FirestoreRest::count(Query query)
{
    QPointer<FirestoreRest> self(this);
    QJsonObject structured = query.toStructuredQuery(_values);
    // The alias "count" is the key that is looked up below under result.aggregateFields.
    const QJsonObject aggregation{{QStringLiteral("alias"), QStringLiteral("count")},
                                  {QStringLiteral("count"), QJsonObject()}};
    const QJsonObject body{
        {QStringLiteral("structuredAggregationQuery"),
         QJsonObject{{QStringLiteral("aggregations"), QJsonArray{aggregation}},
                     {QStringLiteral("structuredQuery"), structured}}}};
    QString target = _values.fullName(query.parentPath) + QStringLiteral(":runAggregationQuery");
    const QJsonDocument answer = co_await _call(std::move(target), body, _readTimeoutMs);
    if (!self)
        throw shutDown();
    for (const QJsonValue &entry : arrayAnswer(answer)) {
        // The count arrives as a typed value object, which is decoded through ValueJson and
        // converted to qint64.
        const QJsonValue value = entry[QLatin1String("result")][QLatin1String("aggregateFields")]
                                      [QLatin1String("count")];
        if (value.isObject())
            co_return _values.decode(value).toLongLong();
    }
    malformed(QString::fromLatin1("no count in the aggregation result"));
}

} // namespace backend
