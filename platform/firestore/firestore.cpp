/*
 * Owns the method channel to the host's document-store bridge and the codec that converts QVariant
 * maps for it. invoke() encodes the arguments, awaits one call through PendingCall and turns any
 * non-success answer into a BackendException. listen() creates the registration at once;
 * _startListener then asks the bridge for an event channel, subscribes to it and hands the stream
 * to the registration. DocumentReference and CollectionReference send their calls through invoke()
 * and listen().
 */
#include "platform/firestore/firestore.h"

#include "engine/client/event_channel.h"
#include "platform/app_context.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/listener_registration.h"
#include "platform/firestore/pending_call.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>

namespace platform {

namespace {

const QString kService = QStringLiteral("firestore");

BackendException invalidArgument(const char *what)
{
    return BackendException(kService, QStringLiteral("INVALID_ARGUMENT"),
                            QStringLiteral("invalid-argument"), QString::fromUtf8(what));
}

} // namespace

Firestore::Firestore(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _messenger(messenger)
    , _codec(this)
    , _channel(messenger, "kivora/backend_firestore", _codec.methodCodec())
{
}

Firestore *Firestore::instance()
{
    // The QPointer goes null if the application object deletes the instance, so the next call
    // builds a new one instead of returning a dangling pointer.
    static QPointer<Firestore> firestore;
    if (!firestore)
        firestore = new Firestore(AppContext::instance().messenger(), QCoreApplication::instance());
    return firestore;
}

CollectionReference Firestore::collection(const QString &path)
{
    return CollectionReference(this, path);
}

DocumentReference Firestore::doc(const QString &path)
{
    return DocumentReference(this, path);
}

QCoro::Task<engine::EncodableValue> Firestore::invoke(std::string method, QVariantMap arguments)
{
    engine::EncodableValue encoded;
    // The codec reports an unconvertible value as std::invalid_argument. Rethrowing it as
    // INVALID_ARGUMENT makes it fail like a backend error.
    try {
        encoded = _codec.toEncodable(arguments);
    } catch (const std::invalid_argument &error) {
        throw invalidArgument(error.what());
    }
    const engine::MethodResponse response =
        co_await PendingCall::invoke(_channel, std::move(method), std::move(encoded));
    // Error answers and NotImplemented both land here; fromResponse tells them apart.
    if (response.kind != engine::MethodResponse::Kind::Success)
        throw BackendException::fromResponse(response, kService);
    co_return response.result;
}

ListenerRegistration *Firestore::listen(QObject *context, QVariantMap arguments, int intervalMs,
                                        std::function<void(const engine::EncodableValue &)> onEvent,
                                        std::function<void(const BackendException &)> onError)
{
    auto *registration = new ListenerRegistration(context);
    // A non-positive interval takes the default, e.g. 0 becomes 1000 unless setDefaultPollInterval
    // changed it.
    arguments.insert(QStringLiteral("intervalMs"), intervalMs > 0 ? intervalMs : _pollIntervalMs);
    // The coroutine is started and not awaited, so the registration is returned before the bridge
    // answers.
    _startListener(registration, std::move(arguments), std::move(onEvent), std::move(onError));
    return registration;
}

QCoro::Task<void> Firestore::_startListener(
    QPointer<ListenerRegistration> registration, QVariantMap arguments,
    std::function<void(const engine::EncodableValue &)> onEvent,
    std::function<void(const BackendException &)> onError)
{
    QPointer<Firestore> self(this);
    // The error is kept rather than rethrown so that the checks below run whether or not the call
    // failed.
    std::optional<BackendException> failure;
    engine::EncodableValue channelName;
    try {
        channelName = co_await invoke("listen", std::move(arguments));
    } catch (const BackendException &error) {
        failure = error;
    }
    // During the await, the Firestore or the registration may have been deleted, or the
    // registration made inactive. If the host still created a channel, it is cancelled so that its
    // listener stops.
    if (!self || !registration || !registration->active()) {
        // Given up meanwhile: stop the host's listener if it was made.
        if (self && channelName.is<std::string>()) {
            engine::EventStream stream(_messenger, *channelName.getIf<std::string>(),
                                       _codec.methodCodec());
            stream.cancel();
        }
        co_return;
    }
    // A successful call that returned no channel name is reported as INTERNAL. In both cases the
    // listener is not retried.
    if (failure || !channelName.is<std::string>()) {
        if (onError)
            onError(failure ? *failure
                            : BackendException(kService, QStringLiteral("INTERNAL"),
                                               QStringLiteral("internal"),
                                               QStringLiteral("The listener got no channel.")));
        co_return;
    }
    auto stream = std::make_unique<engine::EventStream>(_messenger, *channelName.getIf<std::string>(),
                                                        _codec.methodCodec());
    // Each callback checks the guard on every event, because the stream can deliver after the
    // registration was deactivated or deleted.
    QPointer<ListenerRegistration> guard = registration;
    stream->listen(
        {},
        [guard, onEvent](const engine::EncodableValue &event) {
            if (guard && guard->active() && onEvent)
                onEvent(event);
        },
        [guard, onError](const engine::MethodResponse &error) {
            if (guard && guard->active() && onError)
                onError(BackendException::fromResponse(error, kService));
        });
    // The registration takes ownership of the stream.
    registration->attach(std::move(stream));
}

} // namespace platform
