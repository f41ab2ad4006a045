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

// The document store's REST protocol, without any local persistence: what FirestoreClient
// sends. Every call carries the signed-in user's ID token; one the service refuses as
// UNAUTHENTICATED is retried once with a freshly refreshed token. Reads give up after the
// options' read time-out. Failures throw BackendError. Main thread; `manager` and `auth` (may be
// null) must outlive this object.
class FirestoreRest : public QObject
{
    Q_OBJECT

public:
    FirestoreRest(QNetworkAccessManager *manager, AuthClient *auth, const BackendOptions &options,
                  QObject *parent = nullptr);

    // waitMs: how long the read waits for an answer; 0 is the options' read time-out.
    QCoro::Task<DocumentSnapshot> get(QString path, int waitMs = 0);
    QCoro::Task<QuerySnapshot> query(Query query, int waitMs = 0);
    QCoro::Task<qint64> count(Query query);
    // All writes or none. With `uid`, it fails (CANCELLED) unless that user is signed in.
    QCoro::Task<void> commit(QList<Write> writes, QString uid);

    const ValueJson &values() const { return _values; }
    int readTimeoutMs() const { return _readTimeoutMs; }

private:
    QCoro::Task<QJsonDocument> _call(QString pathAndVerb, QJsonObject body, int timeoutMs,
                                    QString uid = {});
    DocumentSnapshot _document(const QJsonObject &json) const;

    QNetworkAccessManager *_manager;
    QPointer<AuthClient> _auth;
    QString _baseUrl;
    QString _apiKey;
    int _readTimeoutMs;
    ValueJson _values;
};

} // namespace backend
