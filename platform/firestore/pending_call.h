#pragma once

#include "engine/client/method_call.h"
#include "engine/client/method_channel.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace platform {

// One method call on a channel as an awaitable step. The answer comes back on the main thread.
class PendingCall : public QObject
{
    Q_OBJECT

public:
    // Gives the answer; a channel nobody answers gives "not implemented".
    static QCoro::Task<engine::MethodResponse> invoke(const engine::MethodChannel &channel,
                                                      std::string method,
                                                      engine::EncodableValue arguments);

Q_SIGNALS:
    void answered();

private:
    std::optional<engine::MethodResponse> _response;
};

} // namespace platform
