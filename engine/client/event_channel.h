#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/standard_method_codec.h"

#include <functional>
#include <memory>
#include <optional>

namespace engine {

// Where a stream handler sends its events. The sink stops sending once the listener cancelled
// or the stream ended; sending then is harmless.
class EventSink
{
public:
    EventSink(BinaryMessenger messenger, std::string channel, const StandardMethodCodec &codec,
              std::shared_ptr<bool> active);

    void success(EncodableValue event);
    void error(const std::string &code, std::optional<std::string> message = {},
               EncodableValue details = {});
    void endOfStream();
    bool active() const { return *_active; }

private:
    void _send(const std::vector<uint8_t> &bytes);

    BinaryMessenger _messenger;
    std::string _channel;
    const StandardMethodCodec &_codec;
    std::shared_ptr<bool> _active;
};

// The stream side of an event channel: a listener calls "listen" (with arguments) and later
// "cancel"; between the two the handler sends events through its sink. A second "listen"
// cancels the first stream before starting again.
class EventChannel
{
public:
    struct StreamHandler
    {
        // Returns an error to refuse the listener, or nothing to accept it.
        std::function<std::optional<MethodResponse>(const EncodableValue &arguments,
                                                    std::unique_ptr<EventSink> sink)>
            onListen;
        std::function<std::optional<MethodResponse>(const EncodableValue &arguments)> onCancel;
    };

    EventChannel(BinaryMessenger messenger, std::string name,
                 const StandardMethodCodec &codec = StandardMethodCodec::instance());

    void setStreamHandler(StreamHandler handler) const;

private:
    BinaryMessenger _messenger;
    std::string _name;
    const StandardMethodCodec &_codec;
};

// The listening side of an event channel. Events, an error and the end arrive on the main
// thread. Destroying the stream cancels it.
class EventStream
{
public:
    using OnEvent = std::function<void(const EncodableValue &event)>;
    using OnError = std::function<void(const MethodResponse &error)>;
    using OnDone = std::function<void()>;

    EventStream(BinaryMessenger messenger, std::string name,
                const StandardMethodCodec &codec = StandardMethodCodec::instance());
    ~EventStream();
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    // Starts listening; a refusal of the stream side arrives through onError.
    void listen(EncodableValue arguments, OnEvent onEvent, OnError onError = {},
                OnDone onDone = {});
    void cancel(EncodableValue arguments = {});
    bool listening() const { return _listening; }

private:
    BinaryMessenger _messenger;
    std::string _name;
    const StandardMethodCodec &_codec;
    bool _listening = false;
};

} // namespace engine
