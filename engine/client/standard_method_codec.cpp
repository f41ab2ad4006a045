/*
 * Turns method calls and responses into byte envelopes built from values that the message codec
 * writes, and back. A call is two values back to back. A response is an envelope byte (0 success,
 * 1 error) followed by its values, or no bytes at all for not implemented. decodeMethodCall lets
 * CodecError escape to its caller, while decodeResponse catches it and returns an error response
 * instead.
 */
#include "engine/client/standard_method_codec.h"

namespace engine {

StandardMethodCodec::StandardMethodCodec(const StandardMessageCodec &codec)
    : _codec(codec)
{
}

const StandardMethodCodec &StandardMethodCodec::instance()
{
    // Function-local static built on first use with the default message codec; _codec is a
    // reference, so the message codec given to any constructor must outlive this object.
    static const StandardMethodCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall &call) const
{
    ByteWriter writer;
    // The name is written as a text value so that decodeMethodCall can tell a call from any other
    // leading value.
    _codec.writeValue(writer, EncodableValue(call.method));
    _codec.writeValue(writer, call.arguments);
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const uint8_t> bytes) const
{
    ByteReader reader(bytes);
    EncodableValue name = _codec.readValue(reader);
    const auto *method = name.getIf<std::string>();
    if (!method)
        reader.fail("a method call must start with the method name");
    // The arguments are read in the order encodeMethodCall wrote them: name first, then one
    // arguments value.
    MethodCall call{*method, _codec.readValue(reader)};
    if (!reader.atEnd())
        reader.fail("bytes after the method call");
    return call;
}

std::vector<uint8_t> StandardMethodCodec::encodeResponse(const MethodResponse &response) const
{
    ByteWriter writer;
    switch (response.kind) {
    case MethodResponse::Kind::NotImplemented:
        // Writes nothing: the empty message that decodeResponse maps back to notImplemented.
        break;
    case MethodResponse::Kind::Success:
        writer.writeByte(0);
        _codec.writeValue(writer, response.result);
        break;
    case MethodResponse::Kind::Error:
        writer.writeByte(1);
        _codec.writeValue(writer, EncodableValue(response.errorCode));
        // An absent message is written as null, which decodeResponse accepts alongside text.
        _codec.writeValue(writer, response.errorMessage ? EncodableValue(*response.errorMessage)
                                                        : EncodableValue());
        _codec.writeValue(writer, response.errorDetails);
        break;
    }
    return writer.take();
}

MethodResponse StandardMethodCodec::decodeResponse(std::span<const uint8_t> bytes) const
{
    // Checked before any read, because readByte on an empty span would otherwise be a decode
    // error.
    if (bytes.empty())
        return MethodResponse::notImplemented();
    try {
        ByteReader reader(bytes);
        uint8_t kind = reader.readByte();
        MethodResponse response;
        if (kind == 0) {
            response = MethodResponse::success(_codec.readValue(reader));
        } else if (kind == 1) {
            // All three values are read before the type checks, so truncated input fails inside
            // readValue first.
            EncodableValue code = _codec.readValue(reader);
            EncodableValue message = _codec.readValue(reader);
            EncodableValue details = _codec.readValue(reader);
            if (!code.getIf<std::string>())
                reader.fail("error code must be a text");
            std::optional<std::string> text;
            if (const auto *m = message.getIf<std::string>())
                text = *m;
            else if (!message.isNull())
                reader.fail("error message must be a text or null");
            response = MethodResponse::error(*code.getIf<std::string>(), text, details);
        } else {
            reader.fail("unknown envelope " + std::to_string(kind));
        }
        if (!reader.atEnd())
            reader.fail("bytes after the envelope");
        return response;
    } catch (const CodecError &e) {
        // Any CodecError raised while decoding becomes an error response with code "decode_error"
        // and the exception text as its message.
        return MethodResponse::error("decode_error", e.what());
    }
}

} // namespace engine
