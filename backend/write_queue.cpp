/*
 * Sends the batches kept in LocalStore to the store one at a time, oldest first, through the
 * sender callback, and tells waiting submit() calls how their batch ended. submit() saves a batch
 * and waits on batchSettled until its own entry in _waiting is settled or the store counts as
 * unreachable; _drain() acknowledges a batch that went through, drops one the store rejects, and
 * otherwise keeps it and retries after a doubling delay. _generation changes with each setStore,
 * so an answer for the previous store's batch is not recorded.
 */
#include "backend/write_queue.h"

#include "backend/local_store.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

namespace backend {

namespace {

// The store's own verdict on a write, as opposed to a failure of the way to it.
bool isRejection(const BackendError &error)
{
    // Any status not listed is a rejection and drops the batch; listed ones keep it queued for a
    // retry.
    static const QStringList transient = {
        QStringLiteral("CANCELLED"),         QStringLiteral("UNKNOWN"),
        QStringLiteral("DEADLINE_EXCEEDED"), QStringLiteral("RESOURCE_EXHAUSTED"),
        QStringLiteral("INTERNAL"),          QStringLiteral("UNAVAILABLE"),
        QStringLiteral("UNAUTHENTICATED"),   QStringLiteral("ABORTED")};
    return !transient.contains(error.status());
}

bool hasCreate(const QList<Write> &writes)
{
    return std::any_of(writes.begin(), writes.end(),
                       [](const Write &w) { return w.kind == Write::Kind::Create; });
}

} // namespace

WriteQueue::WriteQueue(Sender sender, int waitMs, QObject *parent)
    : QObject(parent)
    , _sender(std::move(sender))
    , _waitMs(waitMs)
{
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] { _drain(); });
}

WriteQueue::~WriteQueue() = default;

bool WriteQueue::isUnreachable(const BackendError &error)
{
    // No answer at all (refused, reset, timed out) and a store that answers UNAVAILABLE (503)
    // alike: either way it cannot serve now, so the cache answers and the writes wait queued.
    return error.status() == QLatin1String("UNAVAILABLE") ||
           error.status() == QLatin1String("DEADLINE_EXCEEDED");
}

void WriteQueue::setStore(LocalStore *store)
{
    _store = store;
    ++_generation;
    // The new store gets a fresh delay, and every waiter is released without an error; the writes
    // stay in the queue they were saved to.
    _retry.stop();
    _retryMs = kFirstRetryMs;
    _settleAll();
    if (_store)
        _start();
}

void WriteQueue::setReachable(bool reachable)
{
    if (_reachable == reachable)
        return;
    _reachable = reachable;
    if (!reachable) {
        _settleAll();
    } else if (_retry.isActive()) {
        // Once the store answers again, a pending retry runs now with the first delay instead of
        // waiting out its backoff.
        _retry.stop();
        _retryMs = kFirstRetryMs;
        _start();
    }
    Q_EMIT reachabilityChanged(reachable);
}

void WriteQueue::_start()
{
    if (!_draining && !_retry.isActive())
        _drain();
}

void WriteQueue::_settle(qint64 seq, std::optional<BackendError> error)
{
    // take removes the entry, so a batch settles only once, and a waiter already released by
    // _settleAll is no longer found.
    const std::shared_ptr<Waiting> waiting = _waiting.take(seq);
    if (!waiting || waiting->done)
        return;
    waiting->done = true;
    waiting->error = std::move(error);
    Q_EMIT batchSettled();
}

void WriteQueue::_settleAll()
{
    // The map is emptied before the signal, so no waiter resumed by it is still listed.
    const auto waiting = std::exchange(_waiting, {});
    for (const auto &entry : waiting)
        entry->done = true;
    if (!waiting.isEmpty())
        Q_EMIT batchSettled();
}

QCoro::Task<void> WriteQueue::submit(QList<Write> writes)
{
    QPointer<WriteQueue> self(this);
    if (!_store)
        throw BackendError(BackendError::Service::Firestore, QStringLiteral("FAILED_PRECONDITION"),
                           QStringLiteral("Nobody is signed in to queue the write for."));
    const qint64 seq = _store->append(writes);
    // Slots of this signal may destroy the queue, hence the check of self.
    Q_EMIT localChanged();
    if (!self)
        co_return;
    auto waiting = std::make_shared<Waiting>();
    // An unreachable store registers no waiter and skips the loop below: submit returns at once
    // with the batch queued.
    if (_reachable) {
        _waiting.insert(seq, waiting);
        // A store that takes the connection but does not answer holds the call this long only.
        // It then counts as unreachable: later calls do not wait, reads answer from the cache,
        // until an answer comes.
        QTimer::singleShot(_waitMs, this, [this, seq] {
            if (_waiting.contains(seq))
                setReachable(false);
        });
    }
    _start();
    // Wakes on every settled batch and stops at its own, at unreachability, or when the queue is
    // gone; only a rejection sets error.
    while (self && _reachable && !waiting->done)
        co_await qCoro(this, &WriteQueue::batchSettled);
    if (waiting->error)
        throw *waiting->error;
}

QCoro::Task<void> WriteQueue::_drain()
{
    if (_draining)
        co_return;
    QPointer<WriteQueue> self(this);
    _draining = true;
    while (_store) {
        LocalStore *store = _store;
        const quint64 generation = _generation;
        std::optional<LocalStore::Batch> batch;
        std::optional<BackendError> failure;
        bool resent = false;
        try {
            batch = store->first();
            if (batch) {
                resent = batch->sent;
                // A create batch is marked sent before its first try, so if that try lands but its
                // answer is lost, the resend's ALREADY_EXISTS counts as success below.
                if (!resent && hasCreate(batch->writes))
                    store->markSent(batch->seq);
            }
        } catch (const BackendError &error) {
            qWarning("backend: the local write queue cannot be read: %s", qPrintable(error.message()));
            break;
        }
        if (!batch)
            break;
        try {
            QList<Write> writes = batch->writes;
            QString uid = store->uid();
            co_await _sender(std::move(writes), std::move(uid));
        } catch (const BackendError &error) {
            failure = error;
        }
        if (!self)
            co_return;
        if (generation != _generation)
            continue; // another user's queue now: its first batch is next
        try {
            if (!failure
                || (resent && failure->status() == QLatin1String("ALREADY_EXISTS")
                    && hasCreate(batch->writes))) {
                store->acknowledge(batch->seq);
                _retryMs = kFirstRetryMs;
                _settle(batch->seq, std::nullopt);
                if (self)
                    setReachable(true);
                if (!self)
                    co_return;
                continue;
            }
            if (!isRejection(*failure)) {
                if (isUnreachable(*failure))
                    setReachable(false);
                // With first delay d the retries wait d, 2d, 4d and so on up to kLastRetryMs; the
                // break ends this drain and the timer starts the next.
                _retry.start(_retryMs);
                _retryMs = std::min(_retryMs * 2, kLastRetryMs);
                break;
            }
            const QStringList paths = store->reject(batch->seq);
            qWarning("backend: the store rejected a queued write to %s (%s); it is dropped",
                     qPrintable(paths.join(QStringLiteral(", "))), qPrintable(failure->status()));
        } catch (const BackendError &error) {
            qWarning("backend: the local write queue cannot be updated: %s",
                     qPrintable(error.message()));
            break;
        }
        // A dropped batch's waiter receives the rejection as its error.
        _settle(batch->seq, failure);
        Q_EMIT localChanged();
        if (!self)
            co_return;
    }
    _draining = false;
}

} // namespace backend
