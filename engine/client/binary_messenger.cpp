/*
 * Wraps the engine's C messenger interface. An outgoing message carries a heap-allocated reply
 * callback that onReply takes back and frees. Incoming messages reach std::function handlers kept
 * alive in a process-wide map keyed by messenger and channel. MessageReply owns the engine's
 * response handle and gives it up once, either through send or by sending an empty answer when it
 * is destroyed or overwritten.
 */
#include "engine/client/binary_messenger.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace engine {

namespace {

// Handlers are registered on the main thread only; the mutex guards against a plug-in that
// does it from elsewhere anyway.
std::mutex handlersMutex;
// This map owns each handler, while the engine holds only the raw pointer. An entry must therefore
// stay until its callback is replaced or cleared.
std::map<std::pair<KivoraMessengerRef, std::string>, std::unique_ptr<BinaryMessenger::Handler>>
    handlers;

void onMessage(KivoraMessengerRef messenger, const char *, const uint8_t *data, size_t size,
               KivoraMessageResponseRef response, void *userData)
{
    auto *handler = static_cast<BinaryMessenger::Handler *>(userData);
    (*handler)(std::span<const uint8_t>(data, size), MessageReply(messenger, response));
}

void onReply(const uint8_t *data, size_t size, void *userData)
{
    // Takes ownership of the pointer handed over in send, so it is freed after this single call
    // even when reply is empty.
    std::unique_ptr<BinaryMessenger::Reply> reply(static_cast<BinaryMessenger::Reply *>(userData));
    if (*reply)
        (*reply)(std::span<const uint8_t>(data, size));
}

} // namespace

MessageReply::MessageReply(KivoraMessengerRef messenger, KivoraMessageResponseRef response)
    : _messenger(messenger)
    , _response(response)
{
}

MessageReply::MessageReply(MessageReply &&other) noexcept
    : _messenger(other._messenger)
    , _response(std::exchange(other._response, nullptr))
{
}

MessageReply &MessageReply::operator=(MessageReply &&other) noexcept
{
    if (this != &other) {
        // A reply that is still unanswered answers empty before it is overwritten, so its sender
        // is not left waiting.
        if (_response)
            send({});
        _messenger = other._messenger;
        _response = std::exchange(other._response, nullptr);
    }
    return *this;
}

MessageReply::~MessageReply()
{
    if (_response)
        send({});
}

void MessageReply::send(std::span<const uint8_t> bytes)
{
    if (!_response)
        return;
    // The handle is cleared before the call, so a second send stops at the guard.
    KivoraMessengerSendResponse(_messenger, std::exchange(_response, nullptr), bytes.data(),
                                bytes.size());
}

BinaryMessenger::BinaryMessenger(KivoraMessengerRef messenger)
    : _messenger(messenger)
{
}

bool BinaryMessenger::send(const std::string &channel, std::span<const uint8_t> message,
                           Reply reply) const
{
    auto *pending = new Reply(std::move(reply));
    if (KivoraMessengerSend(_messenger, channel.c_str(), message.data(), message.size(), onReply,
                            pending)) {
        return true;
    }
    // The engine refused the message, so onReply will not run and the callback is freed here.
    delete pending;
    return false;
}

void BinaryMessenger::setMessageHandler(const std::string &channel, Handler handler) const
{
    std::lock_guard lock(handlersMutex);
    auto key = std::make_pair(_messenger, channel);
    if (!handler) {
        KivoraMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        handlers.erase(key);
        return;
    }
    auto stored = std::make_unique<Handler>(std::move(handler));
    // The new callback is installed before the old handler is replaced in the map, so the engine
    // never points at a freed handler.
    KivoraMessengerSetCallback(_messenger, channel.c_str(), onMessage, stored.get());
    handlers[key] = std::move(stored);
}

} // namespace engine
