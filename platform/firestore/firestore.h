#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore_message_codec.h"
#include "platform/firestore/write_batch.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace platform {

class BackendException;
class ListenerRegistration;

// The application's document store: references, queries, batches and live listeners over the
// host's document-store bridge ("kivora/backend_firestore"). Main thread. Calls throw
// BackendException; the backend must have been initialised (BackendCore::initializeApp).
class Firestore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultPollIntervalMs = 1000;

    explicit Firestore(engine::BinaryMessenger messenger, QObject *parent = nullptr);

    // The process's instance over the engine's messenger, owned by the application object.
    static Firestore *instance();

    CollectionReference collection(const QString &path);
    DocumentReference doc(const QString &path);
    WriteBatch batch() { return WriteBatch(this); }

    // How often live listeners poll when they name no interval.
    void setDefaultPollInterval(int ms) { _pollIntervalMs = ms > 0 ? ms : kDefaultPollIntervalMs; }
    int defaultPollInterval() const { return _pollIntervalMs; }

    // The raw call: arguments converted with the codec, the answer as it came. Throws
    // BackendException on an error answer (and INVALID_ARGUMENT for a value the codec cannot
    // carry).
    QCoro::Task<engine::EncodableValue> invoke(std::string method, QVariantMap arguments);
    // Starts a host listener with `arguments` ({document} or {query}) and feeds its events.
    ListenerRegistration *listen(QObject *context, QVariantMap arguments, int intervalMs,
                                 std::function<void(const engine::EncodableValue &)> onEvent,
                                 std::function<void(const BackendException &)> onError);

    const FirestoreMessageCodec &codec() const { return _codec; }

private:
    QCoro::Task<void> _startListener(QPointer<ListenerRegistration> registration,
                                     QVariantMap arguments,
                                     std::function<void(const engine::EncodableValue &)> onEvent,
                                     std::function<void(const BackendException &)> onError);

    engine::BinaryMessenger _messenger;
    FirestoreMessageCodec _codec;
    engine::MethodChannel _channel;
    int _pollIntervalMs = kDefaultPollIntervalMs;
};

} // namespace platform
