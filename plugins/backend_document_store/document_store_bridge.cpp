/*
 * Serves the document-store method channel by forwarding each call to the default backend app's
 * FirestoreClient, then replying with the converted result or a structured error. Every method
 * except listen runs in the _handle coroutine, which parses its arguments with CallArguments,
 * awaits the client, and turns any exception into a BackendError reply. listen instead creates a
 * SnapshotPoller, records it in _pollers under a fresh event channel name and replies with that
 * name. The poller starts only when the application subscribes, and cancelling the subscription
 * removes both the poller and the channel's handler.
 */
#include "plugins/backend_document_store/document_store_bridge.h"

#include "backend/backend_app.h"
#include "backend/backend_error.h"
#include "backend/firestore_client.h"
#include "backend/snapshot_poller.h"
#include "engine/client/event_channel.h"
#include "plugins/backend_core/backend_error_reply.h"
#include "plugins/backend_document_store/call_arguments.h"
#include "plugins/backend_document_store/encodable_conversion.h"
#include "plugins/backend_document_store/firestore_message_codec.h"
#include "plugins/plugin_registrations.h"

#include <QCoreApplication>

#include <stdexcept>

namespace plugins {

namespace {

using backend::BackendError;
// Every error reply from this bridge is tagged with this service.
constexpr auto kService = BackendError::Service::Firestore;


} // namespace

DocumentStoreBridge::DocumentStoreBridge(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _messenger(messenger)
    , _channel(messenger, kChannel, FirestoreMessageCodec::methodCodec())
{
    // The channel can hold the handler after the bridge is gone, so the handler captures a guarded
    // pointer and ignores calls once the bridge is destroyed.
    QPointer<DocumentStoreBridge> self(this);
    _channel.setMethodCallHandler([self](const engine::MethodCall &call, engine::MethodResult result) {
        if (!self)
            return;
        // listen is answered before returning. The task returned by _handle is not kept; the
        // coroutine replies through result itself.
        if (call.method == "listen")
            self->_listen(call, std::move(result));
        else
            self->_handle(call, std::move(result));
    });
}

DocumentStoreBridge::~DocumentStoreBridge()
{
    // Clearing the method handler first stops calls from reaching a bridge that is being
    // destroyed. The loop then unregisters each listen channel still recorded; its poller is a
    // child of the bridge and is deleted with it.
    _channel.setMethodCallHandler({});
    for (auto it = _pollers.begin(); it != _pollers.end(); ++it)
        _messenger.setMessageHandler(it.key().toStdString(), {});
}

QCoro::Task<void> DocumentStoreBridge::_handle(engine::MethodCall call, engine::MethodResult result)
{
    // The app is looked up on each call, so a call made before any app exists gets the noApp
    // error.
    backend::BackendApp *app = backend::BackendApp::defaultInstance();
    if (!app) {
        BackendErrorReply::send(result, BackendErrorReply::noApp(kService));
        co_return;
    }
    QPointer<backend::FirestoreClient> store = app->firestore();
    // Failures are collected here, so that a single send after the try block answers every kind of
    // exception in the same way.
    std::optional<BackendError> failure;
    try {
        const std::string &method = call.method;
        if (method == "get") {
            QString path = CallArguments(call.arguments).text("path");
            backend::DocumentSnapshot doc = co_await store->getDocument(std::move(path));
            result.success(EncodableConversion::snapshot(doc));
        } else if (method == "set") {
            CallArguments args(call.arguments);
            QString path = args.text("path");
            QVariantMap data = args.map("data");
            co_await store->setDocument(std::move(path), std::move(data), args.flag("merge"));
            result.success();
        } else if (method == "update") {
            CallArguments args(call.arguments);
            QString path = args.text("path");
            QVariantMap data = args.map("data");
            co_await store->updateDocument(std::move(path), std::move(data));
            result.success();
        } else if (method == "delete") {
            QString path = CallArguments(call.arguments).text("path");
            co_await store->deleteDocument(std::move(path));
            result.success();
        } else if (method == "add") {
            CallArguments args(call.arguments);
            QString collection = args.text("collection");
            QVariantMap data = args.map("data");
            // add replies with the new document's path as text.
            const QString path = co_await store->addDocument(std::move(collection), std::move(data));
            result.success(path.toStdString());
        } else if (method == "query" || method == "count") {
            // query and count share their parsing. The query map sits under the "query" key, and
            // CallArguments::query rejects anything that is not a map.
            const engine::EncodableValue *query = CallArguments(call.arguments).find("query");
            if (!query)
                throw std::invalid_argument("\"query\" is missing");
            backend::Query parsed = CallArguments::query(*query);
            if (method == "query") {
                backend::QuerySnapshot snapshot = co_await store->runQuery(std::move(parsed));
                result.success(EncodableConversion::snapshot(snapshot));
            } else {
                const qint64 count = co_await store->count(std::move(parsed));
                // The count is widened to int64_t so that it goes out as a 64-bit integer.
                result.success(static_cast<int64_t>(count));
            }
        } else if (method == "commit") {
            const engine::EncodableValue *writes = CallArguments(call.arguments).find("writes");
            if (!writes)
                throw std::invalid_argument("\"writes\" is missing");
            QList<backend::Write> parsed = CallArguments::writes(*writes);
            co_await store->commit(std::move(parsed));
            result.success();
        } else {
            // An unknown method is answered as not implemented rather than with an error.
            result.notImplemented();
        }
    } catch (const BackendError &error) {
        // Backend errors keep their own status, argument errors become invalid-argument errors,
        // and any other exception is reported as INTERNAL with its text.
        failure = error;
    } catch (const std::invalid_argument &error) {
        failure = BackendErrorReply::invalidArgument(kService, error.what());
    } catch (const std::exception &error) {
        failure = BackendError(kService, QStringLiteral("INTERNAL"), QString::fromUtf8(error.what()));
    }
    if (failure)
        BackendErrorReply::send(result, *failure);
}

// Builds the poller before replying, and replies with the name of a new event channel; the poller
// is started only once the application listens on that channel.
void DocumentStoreBridge::_listen(const engine::MethodCall &call, engine::MethodResult result)
{
    backend::BackendApp *app = backend::BackendApp::defaultInstance();
    if (!app) {
        BackendErrorReply::send(result, BackendErrorReply::noApp(kService));
        return;
    }
    backend::SnapshotPoller *poller = nullptr;
    try {
        CallArguments args(call.arguments);
        int interval = 0;
        // intervalMs is optional. A value that is not an integer leaves 0, and an integer is
        // clamped to 1..3600000, so 0 becomes 1 and 5000000 becomes 3600000.
        if (const auto *ms = args.find("intervalMs"); ms && ms->isInteger())
            interval = static_cast<int>(std::clamp<int64_t>(ms->toInt64(), 1, 3600000));
        // When both document and query are given, document wins.
        if (args.find("document"))
            poller = new backend::SnapshotPoller(app->firestore(), args.text("document"), interval, this);
        else if (const auto *query = args.find("query"))
            poller = new backend::SnapshotPoller(app->firestore(), CallArguments::query(*query), interval, this);
        else
            throw std::invalid_argument("neither \"document\" nor \"query\" given");
    } catch (const BackendError &error) {
        BackendErrorReply::send(result, error);
        return;
    } catch (const std::exception &error) {
        BackendErrorReply::send(result, BackendErrorReply::invalidArgument(kService, error.what()));
        return;
    }
    // The counter makes each name unique within the bridge; the first listener, for example, is
    // "kivora/backend_firestore/listen/1".
    const QString name = QStringLiteral("%1/listen/%2").arg(QLatin1String(kChannel)).arg(_nextListener++);
    // Recording the name lets the cancel handler and the destructor find both the poller and its
    // channel handler.
    _pollers.insert(name, poller);
    QPointer<DocumentStoreBridge> self(this);
    // Cancelling can delete the poller before onListen runs, so onListen checks a guarded pointer
    // and answers CANCELLED when the poller is gone.
    QPointer<backend::SnapshotPoller> guard(poller);
    // The handler is registered on the messenger under name, which is why cancel and the
    // destructor clear it there by that name.
    engine::EventChannel events(_messenger, name.toStdString(), FirestoreMessageCodec::methodCodec());
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [guard](const engine::EncodableValue &,
                               std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodResponse> {
        if (!guard)
            return engine::MethodResponse::error("CANCELLED", "The listener was removed.");
        // The sink is shared by the three slot lambdas, which live as long as their connections on
        // the poller.
        std::shared_ptr<engine::EventSink> shared(std::move(sink));
        // Dropping every earlier connection from the poller means a second listen replaces the
        // previous sink instead of sending to both.
        QObject::disconnect(guard, nullptr, nullptr, nullptr);
        QObject::connect(guard, &backend::SnapshotPoller::documentChanged, guard,
                         [shared](const backend::DocumentSnapshot &doc) {
                             shared->success(EncodableConversion::snapshot(doc));
                         });
        QObject::connect(guard, &backend::SnapshotPoller::queryChanged, guard,
                         [shared](const backend::QuerySnapshot &query) {
                             shared->success(EncodableConversion::snapshot(query));
                         });
        // Error events carry the service status as their code, its message, and the same details
        // that method-call failures carry.
        QObject::connect(guard, &backend::SnapshotPoller::failed, guard,
                         [shared](const BackendError &error) {
                             shared->error(error.status().toStdString(),
                                           error.message().toStdString(),
                                           BackendErrorReply::details(error));
                         });
        guard->start();
        return std::nullopt;
    };
    handler.onCancel = [self, name](const engine::EncodableValue &) -> std::optional<engine::MethodResponse> {
        if (!self)
            return std::nullopt;
        // Deferred: the channel's own handler is running and must not be removed under it.
        QMetaObject::invokeMethod(self, [self, name] {
            if (!self)
                return;
            // take removes the entry, so the destructor will not clear this name again;
            // deleteLater leaves the poller's deletion to the event loop.
            if (auto poller = self->_pollers.take(name))
                poller->deleteLater();
            self->_messenger.setMessageHandler(name.toStdString(), {});
        }, Qt::QueuedConnection);
        return std::nullopt;
    };
    events.setStreamHandler(std::move(handler));
    // The reply is sent only after the stream handler is set, so the application can listen on the
    // name at once.
    result.success(name.toStdString());
}

} // namespace plugins

void BackendDocumentStoreBridgeRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // One bridge per engine; the application object owns it and ends it at exit.
    new plugins::DocumentStoreBridge(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
        QCoreApplication::instance());
}
