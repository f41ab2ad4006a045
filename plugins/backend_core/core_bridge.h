#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>

namespace plugins {

// Initialises the backend on "kivora/backend_core", in the standard codec:
//   initializeApp {apiKey, appId, messagingSenderId, projectId, authDomain, storageBucket,
//                  measurementId} -> {name: "[DEFAULT]", options: {...}}
// The default app is made once; a repeat with the same options answers the same app, with
// other options fails FAILED_PRECONDITION (reason DUPLICATE_APP). Where the kit sends its
// requests (the emulator hosts) is the host's own setting, not the caller's. The API key is
// logged only as present or absent. Owned by the QCoreApplication; main thread.
class CoreBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/backend_core";

    explicit CoreBridge(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~CoreBridge() override;

private:
    engine::MethodChannel _channel;
};

} // namespace plugins
