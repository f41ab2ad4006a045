#pragma once

// Coroutine helpers for screens. The rule they serve: after every co_await, a screen checks that
// it still exists before it touches itself. These helpers fold that check into the await.

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace toolkit {

// Runs fn on a later turn of the event loop (a "microtask"); dropped when context is destroyed
// first. context must not be null.
inline void microtask(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// Suspends until a later turn of the event loop.
inline QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// A single-shot delay.
inline QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// A single-shot delay that answers whether owner still exists afterwards:
//     if (!co_await toolkit::delay(this, 200ms)) co_return;
inline QCoro::Task<bool> delay(QObject *owner, std::chrono::milliseconds duration)
{
    QPointer<QObject> guard(owner);
    co_await delay(duration);
    co_return !guard.isNull();
}

// Awaits task on behalf of owner: nullopt when owner was destroyed meanwhile (the result, or the
// failure, is then dropped); otherwise the result, or the failure rethrown.
template <typename T>
QCoro::Task<std::optional<T>> guarded(QObject *owner, QCoro::Task<T> task)
{
    QPointer<QObject> guard(owner);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return std::nullopt;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

// The void form: true when owner still exists after the task.
inline QCoro::Task<bool> guarded(QObject *owner, QCoro::Task<> task)
{
    QPointer<QObject> guard(owner);
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return true;
}

// Starts a task without awaiting it, from a widget's event handler or slot. A failure that
// escapes the task is logged with the owner's class name instead of being lost. owner is used
// only for that name; the task itself must guard its own accesses (see guarded()).
inline void launch(const QObject *owner, QCoro::Task<> &&task)
{
    const char *name = owner ? owner->metaObject()->className() : "task";
    [](QCoro::Task<> t, const char *who) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qWarning().noquote() << who << "task failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << who << "task failed with an unknown error";
        }
    }(std::move(task), name);
}

} // namespace toolkit
