#pragma once

#include <QString>

namespace backend {

// The backend project's web options and where the kit sends its requests. An empty emulator
// host means the hosted service over HTTPS; "host:port" means a local server over plain HTTP.
struct BackendOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
    QString firestoreEmulatorHost;
    QString authEmulatorHost;
    // How long a read (and a token refresh) waits for an answer before the local cache answers.
    static constexpr int kDefaultReadTimeoutMs = 5000;
    int readTimeoutMs = kDefaultReadTimeoutMs;

    // The build-time settings with their run-time overrides. The conventional emulator variables
    // FIRESTORE_EMULATOR_HOST and FIREBASE_AUTH_EMULATOR_HOST, when set, win over ours.
    static BackendOptions fromBuildConfig();
    // Only the emulator hosts, resolved as above, and the read time-out (milliseconds in
    // KIVORA_BACKEND_READ_TIMEOUT_MS when set); the web options come from the caller.
    void resolveEmulatorHosts();

    bool sameProjectAs(const BackendOptions &other) const;
};

} // namespace backend
