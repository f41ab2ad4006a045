/*
 * Connects method calls to the messenger. invokeMethod encodes a call, sends it and decodes the
 * reply for the callback. setMethodCallHandler decodes incoming calls and gives the handler a
 * MethodResult, which encodes its single answer back through the reply.
 */
#include "engine/client/method_channel.h"

namespace engine {

MethodResult::MethodResult(MessageReply reply, const StandardMethodCodec &codec)
    : _reply(std::move(reply))
    , _codec(&codec)
{
}

MethodResult::~MethodResult()
{
    if (!_reply.answered())
        error("no_answer", "The handler returned without answering the call");
}

void MethodResult::respond(const MethodResponse &response)
{
    // Only the first answer is sent; any later ones are dropped.
    if (_reply.answered())
        return;
    auto bytes = _codec->encodeResponse(response);
    _reply.send(bytes);
}

void MethodResult::success(EncodableValue result)
{
    respond(MethodResponse::success(std::move(result)));
}

void MethodResult::error(const std::string &code, std::optional<std::string> message,
                         EncodableValue details)
{
    respond(MethodResponse::error(code, std::move(message), std::move(details)));
}

void MethodResult::notImplemented()
{
    respond(MethodResponse::notImplemented());
}

MethodChannel::MethodChannel(BinaryMessenger messenger, std::string name,
                             const StandardMethodCodec &codec)
    : _messenger(messenger)
    , _name(std::move(name))
    , _codec(codec)
{
}

void MethodChannel::invokeMethod(const std::string &method, EncodableValue arguments,
                                 ResponseCallback onResponse) const
{
    std::vector<uint8_t> message;
    // Encoding can fail, for example on a custom value that no extension writes or on a size
    // beyond 32 bits. The callback then gets "encode_error" and nothing is sent.
    try {
        message = _codec.encodeMethodCall({method, std::move(arguments)});
    } catch (const std::exception &e) {
        if (onResponse)
            onResponse(MethodResponse::error("encode_error", e.what()));
        return;
    }
    const StandardMethodCodec *codec = &_codec;
    bool sent = _messenger.send(_name, message, [codec, onResponse](std::span<const uint8_t> r) {
        if (onResponse)
            onResponse(codec->decodeResponse(r));
    });
    // Answers the callback locally when the messenger refuses the message.
    if (!sent && onResponse)
        onResponse(MethodResponse::error("engine_gone", "The engine has shut down"));
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (!handler) {
        // An empty handler removes the channel's message handler.
        _messenger.setMessageHandler(_name, {});
        return;
    }
    const StandardMethodCodec *codec = &_codec;
    _messenger.setMessageHandler(
        _name, [codec, handler = std::move(handler)](std::span<const uint8_t> message,
                                                     MessageReply reply) {
            // The result is created before decoding, so a malformed call is still answered with
            // "decode_error" and never reaches the handler.
            MethodResult result(std::move(reply), *codec);
            MethodCall call;
            try {
                call = codec->decodeMethodCall(message);
            } catch (const CodecError &e) {
                result.error("decode_error", e.what());
                return;
            }
            handler(call, std::move(result));
        });
}

} // namespace engine
