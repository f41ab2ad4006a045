#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs the event loop until `task` ends and gives its result or rethrows its failure. QCoro's
// own waitFor does not return when the task throws, so tests use this instead. Gives up with
// std::runtime_error after `timeoutMs`.
namespace test_support {

template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!done)
        throw std::runtime_error("the task did not end in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace test_support
