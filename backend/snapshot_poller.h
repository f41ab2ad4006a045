#pragma once

#include "backend/backend_error.h"
#include "backend/document_snapshot.h"
#include "backend/query.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace backend {

class FirestoreClient;

// A live view of one document or one query. The REST protocol has no streaming listen, so the
// store is read again every interval (one read in flight at a time). The first result is always
// delivered; after that a result is delivered only when it differs from the last one. A failed
// read emits failed() once per outage and polling goes on; the first answer after an outage is
// delivered even when unchanged, so that a listener learns that it is live again. Signals come
// on the main thread's event loop. The client must outlive the poller. A write of this client
// is delivered at once from the client's local views (hasPendingWrites), and while the store is
// unreachable the answers come from its cache (fromCache).
class SnapshotPoller : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultIntervalMs = 1000;

    SnapshotPoller(FirestoreClient *client, QString documentPath, int intervalMs,
                   QObject *parent = nullptr);
    SnapshotPoller(FirestoreClient *client, Query query, int intervalMs, QObject *parent = nullptr);
    ~SnapshotPoller() override;

    // Reads at once, then every interval.
    void start();
    void stop();
    int intervalMs() const { return _timer.interval(); }

Q_SIGNALS:
    void documentChanged(const backend::DocumentSnapshot &snapshot);
    void queryChanged(const backend::QuerySnapshot &snapshot);
    void failed(const backend::BackendError &error);

private:
    QCoro::Task<void> _poll();
    void _deliverError(const BackendError &error);
    void _localChanged();

    QPointer<FirestoreClient> _client;
    std::optional<QString> _documentPath;
    std::optional<Query> _query;
    QTimer _timer;
    bool _running = false;
    bool _inFlight = false;
    bool _failing = false;
    std::optional<DocumentSnapshot> _lastDocument;
    std::optional<QuerySnapshot> _lastQuery;
};

} // namespace backend
