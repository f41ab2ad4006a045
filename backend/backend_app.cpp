/*
 * Builds the backend of the run from its options: one network access manager, and the
 * authentication and document-store clients that share it. A function-local static keeps the
 * process-wide default instance, made by initializeDefault and ended by resetDefault.
 */
#include "backend/backend_app.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/firestore_client.h"
#include "backend/session_store.h"

namespace backend {

namespace {

std::unique_ptr<BackendApp> &defaultApp()
{
    // Made on first call, so it exists before any initializeDefault.
    static std::unique_ptr<BackendApp> app;
    return app;
}

} // namespace

BackendApp::BackendApp(BackendOptions options, std::unique_ptr<SessionStore> store,
                       QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
{
    // The default store is keyed by project and auth host: project "demo" against an emulator at
    // "localhost:9099" gives "demo@localhost:9099", apart from "demo@hosted".
    if (!store)
        store = SessionStore::createDefault(_options.projectId + QLatin1Char('@')
                                            + (_options.authEmulatorHost.isEmpty()
                                                   ? QStringLiteral("hosted")
                                                   : _options.authEmulatorHost));
    // Only whether an API key is present is logged, never its value.
    qInfo("backend: project %s, document store %s, authentication %s, API key %s",
          qPrintable(_options.projectId),
          _options.firestoreEmulatorHost.isEmpty() ? "hosted"
                                                   : qPrintable(_options.firestoreEmulatorHost),
          _options.authEmulatorHost.isEmpty() ? "hosted" : qPrintable(_options.authEmulatorHost),
          _options.apiKey.isEmpty() ? "absent" : "present");
    // Both clients are children of this object and are deleted with it.
    _auth = new AuthClient(&_network, _options, std::move(store), this);
    _firestore = new FirestoreClient(&_network, _auth, _options, this);
}

BackendApp::~BackendApp() = default;

BackendApp *BackendApp::defaultInstance()
{
    return defaultApp().get();
}

BackendApp *BackendApp::initializeDefault(const BackendOptions &options)
{
    auto &app = defaultApp();
    if (app) {
        // Every web option is compared, but not the emulator hosts or the read timeout.
        if (!app->options().sameProjectAs(options))
            throw BackendError(BackendError::Service::Core, QStringLiteral("FAILED_PRECONDITION"),
                               QStringLiteral("The default backend app was already initialised "
                                              "with other options."),
                               QStringLiteral("DUPLICATE_APP"));
        return app.get();
    }
    app = std::make_unique<BackendApp>(options);
    return app.get();
}

void BackendApp::resetDefault()
{
    // Deletes the instance and its clients; defaultInstance returns null until the next
    // initializeDefault.
    defaultApp().reset();
}

} // namespace backend
