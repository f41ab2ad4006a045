#pragma once

#include "backend/backend_options.h"
#include "backend/document_snapshot.h"
#include "backend/query.h"
#include "backend/value_json.h"
#include "backend/write.h"

#include <QJsonDocument>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace backend {

class AuthClient;

// The document store over its REST protocol. Paths are below the database's documents root
// ("members/m1", "users/u1/settings/s"). Every call carries the signed-in user's ID token; a
// call the service refuses as UNAUTHENTICATED is retried once with a freshly refreshed token.
// Failures throw BackendError. Main thread; `manager` and `auth` (which may be null: no
// credentials) must outlive this object.
class FirestoreClient : public QObject
{
    Q_OBJECT

public:
    FirestoreClient(QNetworkAccessManager *manager, AuthClient *auth, const BackendOptions &options,
                    QObject *parent = nullptr);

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
    const ValueJson &values() const { return _values; }

private:
    QCoro::Task<QJsonDocument> _call(QString pathAndVerb, QJsonObject body);
    DocumentSnapshot _document(const QJsonObject &json) const;

    QNetworkAccessManager *_manager;
    QPointer<AuthClient> _auth;
    QString _baseUrl;
    QString _apiKey;
    ValueJson _values;
};

} // namespace backend
