#pragma once

#include "backend/backend_error.h"
#include "backend/write.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace backend {

class LocalStore;

// Sends the durable queue of writes of the signed-in user's LocalStore to the document store,
// in order, one batch at a time. While the store is unreachable it retries with a growing pause;
// a batch the store rejects is taken out of the queue and of the local views, logged with its
// document paths, and the batches behind it go on. A create resent after a lost answer that
// meets ALREADY_EXISTS counts as acknowledged (it was applied the first time).
//
// It also keeps whether the store is reachable, for the reads. Main thread; the store given to
// setStore() must stay alive until it is replaced.
class WriteQueue : public QObject
{
    Q_OBJECT

public:
    // Sends one batch under the session of `uid`; throws BackendError. It must fail (not send)
    // when `uid` is no longer the signed-in user.
    using Sender = std::function<QCoro::Task<void>(QList<Write> writes, QString uid)>;

    static constexpr int kFirstRetryMs = 250;
    static constexpr int kLastRetryMs = 8000;

    // `waitMs`: how long submit() waits for an answer before it counts the write as queued.
    WriteQueue(Sender sender, int waitMs, QObject *parent = nullptr);
    ~WriteQueue() override;

    // How long the next submit() waits for an answer (the client's judgement of the store).
    void setWaitMs(int waitMs) { _waitMs = waitMs; }

    // The queue to send; null stops sending (nobody signed in). Earlier submit() calls end as
    // queued.
    void setStore(LocalStore *store);

    // Appends the batch (synced) and applies it to the local views, then waits until the store
    // acknowledges it, or — while the store is unreachable or slow — only until it is queued.
    // Throws the store's BackendError when it rejects the batch meanwhile, and BackendError
    // (FAILED_PRECONDITION) when no store is set.
    QCoro::Task<void> submit(QList<Write> writes);

    bool reachable() const { return _reachable; }
    // The reads' verdict: unreachable ends every wait as queued; reachable again sends at once.
    void setReachable(bool reachable);

    // Unreachable: no answer (connection refused or reset, a time-out), UNAVAILABLE (also a
    // store's own 503) or DEADLINE_EXCEEDED.
    static bool isUnreachable(const BackendError &error);

Q_SIGNALS:
    // The local views changed without a read: a write applied or a rejected one taken back.
    void localChanged();
    void reachabilityChanged(bool reachable);
    // A submitted batch was answered or counted as queued (the waiting calls look which).
    void batchSettled();

private:
    struct Waiting
    {
        bool done = false;
        std::optional<BackendError> error;
    };

    QCoro::Task<void> _drain();
    void _settle(qint64 seq, std::optional<BackendError> error);
    void _settleAll();
    void _start();

    Sender _sender;
    int _waitMs;
    LocalStore *_store = nullptr;
    quint64 _generation = 0;
    bool _reachable = true;
    bool _draining = false;
    int _retryMs = kFirstRetryMs;
    QTimer _retry;
    QHash<qint64, std::shared_ptr<Waiting>> _waiting;
};

} // namespace backend
