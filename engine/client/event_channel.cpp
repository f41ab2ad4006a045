/*
 * Builds event streams on top of method channels. The stream side answers "listen" and "cancel"
 * calls and sends each event as an encoded response under the same channel name. The listening
 * side installs a message handler for those events and invokes the two methods. A shared bool ties
 * a sink to its stream: ending or cancelling clears it, after which sends are dropped, and an
 * empty message marks the end.
 */
#include "engine/client/event_channel.h"

#include "engine/client/method_channel.h"

namespace engine {

EventSink::EventSink(BinaryMessenger messenger, std::string channel,
                     const StandardMethodCodec &codec, std::shared_ptr<bool> active)
    : _messenger(messenger)
    , _channel(std::move(channel))
    , _codec(codec)
    , _active(std::move(active))
{
}

void EventSink::_send(const std::vector<uint8_t> &bytes)
{
    // Once the flag is false (cancelled, refused or ended), nothing goes out.
    if (*_active)
        _messenger.send(_channel, bytes);
}

void EventSink::success(EncodableValue event)
{
    _send(_codec.encodeResponse(MethodResponse::success(std::move(event))));
}

void EventSink::error(const std::string &code, std::optional<std::string> message,
                      EncodableValue details)
{
    _send(_codec.encodeResponse(MethodResponse::error(code, std::move(message), std::move(details))));
}

void EventSink::endOfStream()
{
    // The empty message is the end marker that EventStream::listen passes to onDone. Clearing the
    // flag afterwards turns later sends, including a second end, into no-ops.
    _send({});
    *_active = false;
}

EventChannel::EventChannel(BinaryMessenger messenger, std::string name,
                           const StandardMethodCodec &codec)
    : _messenger(messenger)
    , _name(std::move(name))
    , _codec(codec)
{
}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    MethodChannel calls(_messenger, _name, _codec);
    if (!handler.onListen) {
        calls.setMethodCallHandler({});
        return;
    }
    // The active flag of the current stream, shared with its sink.
    auto current = std::make_shared<std::shared_ptr<bool>>();
    BinaryMessenger messenger = _messenger;
    std::string name = _name;
    const StandardMethodCodec *codec = &_codec;
    calls.setMethodCallHandler([=](const MethodCall &call, MethodResult result) {
        // Ends the current stream; the handler hears of it only when the stream had not
        // already ended by itself.
        auto stop = [&]() -> std::optional<MethodResponse> {
            if (!*current)
                return std::nullopt;
            // A sink that ended by itself has already cleared the flag, so onCancel is skipped for
            // it.
            bool wasActive = **current;
            **current = false;
            current->reset();
            if (!wasActive || !handler.onCancel)
                return std::nullopt;
            return handler.onCancel(call.arguments);
        };
        if (call.method == "listen") {
            // Any previous stream ends first, and its onCancel answer is discarded.
            stop();
            *current = std::make_shared<bool>(true);
            auto sink = std::make_unique<EventSink>(messenger, name, *codec, *current);
            auto refusal = handler.onListen(call.arguments, std::move(sink));
            // A refused listen clears the new flag, so the sink handed to onListen sends nothing.
            if (refusal) {
                **current = false;
                current->reset();
                result.respond(*refusal);
            } else {
                result.success();
            }
        } else if (call.method == "cancel") {
            if (!*current) {
                result.error("error", "No active stream to cancel");
                return;
            }
            auto failure = stop();
            if (failure)
                result.respond(*failure);
            else
                result.success();
        } else {
            result.notImplemented();
        }
    });
}

EventStream::EventStream(BinaryMessenger messenger, std::string name,
                         const StandardMethodCodec &codec)
    : _messenger(messenger)
    , _name(std::move(name))
    , _codec(codec)
{
}

EventStream::~EventStream()
{
    if (_listening)
        cancel();
}

void EventStream::listen(EncodableValue arguments, OnEvent onEvent, OnError onError,
                         OnDone onDone)
{
    const StandardMethodCodec *codec = &_codec;
    // The handler is installed before "listen" is sent, so events the stream side sends straight
    // away have a handler to land in.
    _messenger.setMessageHandler(
        _name, [codec, onEvent, onError, onDone](std::span<const uint8_t> bytes, MessageReply) {
            // An empty message is the end of the stream, as EventSink::endOfStream sends it.
            if (bytes.empty()) {
                if (onDone)
                    onDone();
                return;
            }
            MethodResponse r = codec->decodeResponse(bytes);
            if (r.kind == MethodResponse::Kind::Success) {
                if (onEvent)
                    onEvent(r.result);
            } else if (onError) {
                onError(r);
            }
        });
    _listening = true;
    MethodChannel(_messenger, _name, _codec)
        .invokeMethod("listen", std::move(arguments), [onError](const MethodResponse &r) {
            if (r.kind != MethodResponse::Kind::Success && onError)
                onError(r);
        });
}

void EventStream::cancel(EncodableValue arguments)
{
    if (!_listening)
        return;
    _listening = false;
    // The handler is removed before "cancel" is sent, so events arriving afterwards no longer
    // reach the callbacks.
    _messenger.setMessageHandler(_name, {});
    MethodChannel(_messenger, _name, _codec).invokeMethod("cancel", std::move(arguments));
}

} // namespace engine
