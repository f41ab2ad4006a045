#pragma once

#include "backend/backend_options.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <memory>

namespace backend {

class AuthClient;
class FirestoreClient;
class SessionStore;

// The one backend instance of the run: its options, the network access, authentication and
// the document store. Main thread.
class BackendApp : public QObject
{
    Q_OBJECT

public:
    // `store` null takes SessionStore::createDefault for the project.
    explicit BackendApp(BackendOptions options, std::unique_ptr<SessionStore> store = nullptr,
                        QObject *parent = nullptr);
    ~BackendApp() override;

    const BackendOptions &options() const { return _options; }
    AuthClient *auth() const { return _auth; }
    FirestoreClient *firestore() const { return _firestore; }

    // The process's default instance, made once by initializeDefault (the core bridge does it);
    // null before. A second initialisation with the same web options returns the same instance;
    // with other options it throws BackendError (FAILED_PRECONDITION, "duplicate-app").
    static BackendApp *defaultInstance();
    static BackendApp *initializeDefault(const BackendOptions &options);
    // Ends the default instance (tests, shutdown).
    static void resetDefault();

private:
    BackendOptions _options;
    QNetworkAccessManager _network;
    AuthClient *_auth;
    FirestoreClient *_firestore;
};

} // namespace backend
