#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace toolkit {

// A one-shot completion: one side completes it once with a value or an error, any number of
// coroutines await it. Copies share one state, so an awaiter stays valid after the object that
// made the completer is gone. Awaiters resume on the next turn of the event loop, never inside
// complete(). UI thread only. T must not be void (use std::monostate).
template <typename T>
class Completer
{
public:
    bool isCompleted() const { return _state->done; }

    // False when it was already completed; the value is then dropped.
    bool complete(T value)
    {
        if (_state->done) {
            return false;
        }
        _state->value.emplace(std::move(value));
        finish();
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        if (_state->done) {
            return false;
        }
        _state->error = std::move(error);
        finish();
        return true;
    }

    // The value, or the error rethrown. The returned task keeps the shared state alive.
    QCoro::Task<T> wait() const { return waitOn(_state); }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Holds no ownership: awaiter temporaries must stay trivially destructible, since some
    // compilers destroy co_await temporaries twice.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state)
    {
        co_await Awaiter{state.get()};
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        co_return *state->value;
    }

    void finish()
    {
        _state->done = true;
        auto waiters = std::move(_state->waiters);
        for (auto h : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace toolkit
