#pragma once

#include "backend/backend_error.h"
#include "backend/backend_options.h"
#include "backend/document_snapshot.h"
#include "backend/query.h"
#include "backend/store_health.h"
#include "backend/value_json.h"
#include "backend/write.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace backend {

class AuthClient;
class FirestoreRest;
class LocalStore;
class WriteQueue;

// The document store over its REST protocol. Paths are below the database's documents root
// ("members/m1", "users/u1/settings/s"). Every call carries the signed-in user's ID token; a
// call the service refuses as UNAUTHENTICATED is retried once with a freshly refreshed token.
// Failures throw BackendError. Main thread; `manager` and `auth` (which may be null: no
// credentials) must outlive this object.
//
// While a user is signed in, the client keeps a local persistence for that user (LocalStore):
// every document read is cached, and when the store is unreachable (or gives no answer to a
// read within the options' read time-out) gets, queries and counts are answered from the cache,
// flagged fromCache. A read the cache can answer waits for the store only as long as the
// store's recent answers make worth it (StoreHealth), so the first read of an outage is not
// held for the whole time-out; once a read went unanswered, reads are answered from the cache
// at once until the store answers again. Writes go through the durable WriteQueue: applied to the
// cache first (hasPendingWrites), they resolve when the store acknowledges them or, while it is
// unreachable, once durably queued. A sign-out deletes the cache and keeps the user's unsent
// writes.
class FirestoreClient : public QObject
{
    Q_OBJECT

public:
    FirestoreClient(QNetworkAccessManager *manager, AuthClient *auth, const BackendOptions &options,
                    QObject *parent = nullptr);
    ~FirestoreClient() override;

    // A missing document is a snapshot with exists == false, not a failure.
    QCoro::Task<DocumentSnapshot> getDocument(QString path);
    QCoro::Task<void> setDocument(QString path, QVariantMap data, bool merge = false);
    QCoro::Task<void> updateDocument(QString path, QVariantMap data);
    QCoro::Task<void> deleteDocument(QString path);
    // Adds under a generated id; gives the new document's path.
    QCoro::Task<QString> addDocument(QString collectionPath, QVariantMap data);
    QCoro::Task<QuerySnapshot> runQuery(Query query);
    QCoro::Task<qint64> count(Query query);
    // All writes or none.
    QCoro::Task<void> commit(QList<Write> writes);

    // 20 characters of [A-Za-z0-9] from the system's secure random source.
    static QString generateId();
    const ValueJson &values() const;

    // The local views, at once and without the network: a held document (nullopt when not
    // held) or a query's answer, flagged fromCache while the store is unreachable. Nullopt and
    // an empty answer without a local persistence.
    std::optional<DocumentSnapshot> localDocument(const QString &path);
    QList<DocumentSnapshot> localQuery(const Query &query);
    bool offline() const;
    // The signed-in user's persistence; null when nobody is signed in.
    LocalStore *localStore() const { return _local.get(); }

Q_SIGNALS:
    // The local views changed by a write of this client (or a rejected one taken back).
    void localChanged();

private:
    QCoro::Task<void> _probe(QString path, std::optional<Query> query);
    // The store's answer to a read; nullopt (with `failure` set) when the store is unreachable
    // and the cache is to answer; throws any other failure.
    template<typename T>
    QCoro::Task<std::optional<T>> _remote(QCoro::Task<T> call, std::optional<BackendError> &failure);
    void _switchUser();
    // One read the store answered: the waits of later reads and writes follow from it.
    void _noteAnswered(qint64 elapsedMs);

    QPointer<AuthClient> _auth;
    QString _projectKey;
    FirestoreRest *_rest;
    std::unique_ptr<LocalStore> _local;
    // Changes with every switch of the local persistence, so that an answer read under one
    // user's session is never cached in another's.
    quint64 _localGeneration = 0;
    WriteQueue *_queue;
    bool _probing = false;
    StoreHealth _health;
};

} // namespace backend
