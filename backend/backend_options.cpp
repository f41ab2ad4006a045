/*
 * Fills BackendOptions from build-time settings, then lets environment variables override the
 * emulator hosts and the read timeout. sameProjectAs compares only the web options, so two option
 * sets that differ only in emulators or timeout count as the same project.
 */
#include "backend/backend_options.h"

#include "kivora_build_config.h"

namespace backend {

namespace {

QString fromSetting(const kivora::config::BuildSetting &setting)
{
    return QString::fromStdString(setting.value());
}

QString conventionalOr(const char *variable, const kivora::config::BuildSetting &setting)
{
    // A variable that is set wins even when empty, overriding the build setting.
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return fromSetting(setting);
}

} // namespace

BackendOptions BackendOptions::fromBuildConfig()
{
    using namespace kivora::config;
    BackendOptions options;
    options.apiKey = fromSetting(backend_api_key);
    options.appId = fromSetting(backend_app_id);
    options.messagingSenderId = fromSetting(backend_sender_id);
    options.projectId = fromSetting(backend_project_id);
    options.authDomain = fromSetting(backend_auth_domain);
    options.storageBucket = fromSetting(backend_storage_bucket);
    options.measurementId = fromSetting(backend_measurement_id);
    // Run last, so the environment overrides the build settings.
    options.resolveEmulatorHosts();
    return options;
}

void BackendOptions::resolveEmulatorHosts()
{
    using namespace kivora::config;
    firestoreEmulatorHost = conventionalOr("FIRESTORE_EMULATOR_HOST", firestore_emulator_host);
    authEmulatorHost = conventionalOr("FIREBASE_AUTH_EMULATOR_HOST", auth_emulator_host);
    bool ok = false;
    // A value that is not a positive integer keeps the current readTimeoutMs; "15000" sets fifteen
    // seconds.
    const int timeout = qEnvironmentVariableIntValue("KIVORA_BACKEND_READ_TIMEOUT_MS", &ok);
    if (ok && timeout > 0)
        readTimeoutMs = timeout;
}

bool BackendOptions::sameProjectAs(const BackendOptions &other) const
{
    return apiKey == other.apiKey && appId == other.appId
        && messagingSenderId == other.messagingSenderId && projectId == other.projectId
        && authDomain == other.authDomain && storageBucket == other.storageBucket
        && measurementId == other.measurementId;
}

} // namespace backend
