#pragma once

#include "engine/kivora_engine.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// The answer to one received message. Move-only; answering twice is ignored, and a reply that
// goes out of scope unanswered sends the empty reply, so that a caller never waits forever.
class MessageReply
{
public:
    MessageReply(KivoraMessengerRef messenger, KivoraMessageResponseRef response);
    MessageReply(MessageReply &&other) noexcept;
    MessageReply &operator=(MessageReply &&other) noexcept;
    MessageReply(const MessageReply &) = delete;
    MessageReply &operator=(const MessageReply &) = delete;
    ~MessageReply();

    void send(std::span<const uint8_t> bytes);
    bool answered() const { return _response == nullptr; }

private:
    KivoraMessengerRef _messenger = nullptr;
    KivoraMessageResponseRef _response = nullptr;
};

// One end of the engine's named channels, over the C interface. Cheap to copy: it holds only the
// engine's handle. Handlers run on the main thread; they live until replaced, removed, or the
// process ends.
class BinaryMessenger
{
public:
    using Reply = std::function<void(std::span<const uint8_t> bytes)>;
    using Handler = std::function<void(std::span<const uint8_t> message, MessageReply reply)>;

    explicit BinaryMessenger(KivoraMessengerRef messenger = nullptr);

    // Sends a byte copy of `message`; `reply` (if any) gets the answer on the main thread, the
    // empty answer when nobody handles the channel. Returns false when the engine is gone.
    bool send(const std::string &channel, std::span<const uint8_t> message,
              Reply reply = {}) const;
    // An empty handler removes the channel's handler.
    void setMessageHandler(const std::string &channel, Handler handler) const;

    KivoraMessengerRef handle() const { return _messenger; }
    explicit operator bool() const { return _messenger != nullptr; }

private:
    KivoraMessengerRef _messenger;
};

} // namespace engine
