/*
 * Turns a channel call that answers through a callback into an awaitable task by keeping the
 * answer in a shared PendingCall and waiting for its answered signal.
 */
#include "platform/firestore/pending_call.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace platform {

QCoro::Task<engine::MethodResponse> PendingCall::invoke(const engine::MethodChannel &channel,
                                                        std::string method,
                                                        engine::EncodableValue arguments)
{
    auto pending = std::make_shared<PendingCall>();
    // The callback holds only a weak pointer, so if the task is destroyed before the answer
    // arrives, the callback finds nothing and does nothing.
    std::weak_ptr<PendingCall> weak = pending;
    channel.invokeMethod(method, std::move(arguments), [weak](const engine::MethodResponse &response) {
        if (auto call = weak.lock()) {
            call->_response = response;
            Q_EMIT call->answered();
        }
    });
    // The answer can arrive during invokeMethod itself, before this line runs, and then the signal
    // has already fired; the task waits only when no answer has arrived yet.
    if (!pending->_response)
        co_await qCoro(pending.get(), &PendingCall::answered);
    co_return std::move(*pending->_response);
}

} // namespace platform
