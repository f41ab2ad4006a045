#pragma once

#include "engine/client/method_call.h"
#include "engine/client/standard_message_codec.h"

namespace engine {

// Method calls and their answers over the standard message codec.
//
//   call      the method name as a text value, then the arguments value
//   success   0x00, then the result value
//   error     0x01, then the code (text), the message (text or null) and the details value
//   not implemented: the empty message
//
// The same envelopes carry the events of an event stream: success for an event, error for a
// stream error, empty for the end of the stream.
class StandardMethodCodec
{
public:
    explicit StandardMethodCodec(const StandardMessageCodec &codec = StandardMessageCodec::instance());

    static const StandardMethodCodec &instance();

    std::vector<uint8_t> encodeMethodCall(const MethodCall &call) const;
    // Throws CodecError on malformed bytes.
    MethodCall decodeMethodCall(std::span<const uint8_t> bytes) const;

    std::vector<uint8_t> encodeResponse(const MethodResponse &response) const;
    // A malformed envelope decodes as an error response with code "decode_error".
    MethodResponse decodeResponse(std::span<const uint8_t> bytes) const;

    const StandardMessageCodec &messageCodec() const { return _codec; }

private:
    const StandardMessageCodec &_codec;
};

} // namespace engine
