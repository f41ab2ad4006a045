#pragma once

#include "engine/client/binary_messenger.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace platform {

class Auth;

// The backend project's web options, and the one initialisation of the backend per run.
struct BackendOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    // The built-in options: the build's settings with their run-time overrides.
    static BackendOptions builtIn();
};

class BackendCore
{
public:
    // Initialises the host's default backend app with `options` and reads the sign-in state
    // into `auth` (Auth::instance() when null). Throws BackendException (service "core").
    static QCoro::Task<void> initializeApp(const BackendOptions &options, engine::BinaryMessenger messenger,
                                           Auth *auth);
    // The same with the built-in options over the engine's messenger.
    static QCoro::Task<void> initializeApp();
};

} // namespace platform
