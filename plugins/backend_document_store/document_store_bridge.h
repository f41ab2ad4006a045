#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace backend {
class SnapshotPoller;
}

namespace plugins {

// Answers the application's document-store calls on "kivora/backend_firestore" with the
// default backend app's FirestoreClient, in the FirestoreMessageCodec.
//
// Methods (arguments are text-keyed maps; paths are below the documents root):
//   get {path} -> document snapshot          set {path, data, merge?} -> null
//   update {path, data} -> null              delete {path} -> null
//   add {collection, data} -> text path      query {query} -> query snapshot
//   count {query} -> int64                   commit {writes: [{kind, path, data?, merge?}]}
//   listen {document: path | query: query, intervalMs?} -> text: the event channel to listen on
// A query is {collection, filters: [{field, op, value}], orderBy: [{field, descending}],
// limit?, startAfter?: [values]}, op one of the REST protocol's names (EQUAL, LESS_THAN, ...).
// Failures answer the error code = the service's status (NOT_FOUND ...), its message, and the
// details {service, code, reason}. A listen channel sends a snapshot on every change and an
// error event while the service fails; cancelling it stops the polling.
//
// Owned by the QCoreApplication; main thread.
class DocumentStoreBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/backend_firestore";

    explicit DocumentStoreBridge(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~DocumentStoreBridge() override;

private:
    QCoro::Task<void> _handle(engine::MethodCall call, engine::MethodResult result);
    void _listen(const engine::MethodCall &call, engine::MethodResult result);

    engine::BinaryMessenger _messenger;
    engine::MethodChannel _channel;
    quint64 _nextListener = 1;
    QHash<QString, QPointer<backend::SnapshotPoller>> _pollers;
};

} // namespace plugins
