#pragma once

#include "engine/client/byte_reader.h"
#include "engine/client/byte_writer.h"
#include "engine/client/encodable_value.h"

#include <span>
#include <vector>

namespace engine {

// The standard message codec: how values cross a channel as bytes.
//
// A value is one type byte followed by its content. Numbers are little-endian; sizes use a
// compact prefix: one byte 0..253 is the size itself, 254 is followed by a 16-bit size, 255 by a
// 32-bit size.
//
//   type  value            content
//   0x00  null             none
//   0x01  true             none
//   0x02  false            none
//   0x03  32-bit integer   4 bytes, two's complement
//   0x04  64-bit integer   8 bytes, two's complement
//   0x06  double           8 bytes, IEEE 754 binary64
//   0x07  text             size, then that many bytes of UTF-8
//   0x08  bytes            size, then the bytes
//   0x0C  list             count, then that many values
//   0x0D  map              count, then that many key value, value value pairs (any key type)
//   0x0E  text-keyed map   count, then pairs of (size, UTF-8 key bytes) and a value
//   0x80  and above        plug-in types: a subclass writes and reads their content
//
// Encoding picks 0x03 or 0x04 by the integer's own type, and 0x0E for a map whose keys are all
// texts. Decoding of a whole message rejects trailing bytes. Malformed input (truncated content,
// an unknown type byte, a size past the end, invalid UTF-8, nesting deeper than kMaxDepth) throws
// CodecError; nothing is read past the end of the input.
class StandardMessageCodec
{
public:
    static constexpr int kMaxDepth = 64;

    virtual ~StandardMessageCodec() = default;

    // The codec without plug-in types.
    static const StandardMessageCodec &instance();

    std::vector<uint8_t> encodeMessage(const EncodableValue &value) const;
    // An empty span decodes as null (an empty reply).
    EncodableValue decodeMessage(std::span<const uint8_t> bytes) const;

    void writeValue(ByteWriter &writer, const EncodableValue &value) const;
    EncodableValue readValue(ByteReader &reader) const;

protected:
    // Plug-in types: write `value` (type byte included), or throw CodecError for an unknown one.
    virtual void writeCustomValue(ByteWriter &writer, const CustomEncodableValue &value) const;
    // Read the content of a value whose type byte (>= 0x80) was already read.
    virtual EncodableValue readValueOfType(uint8_t type, ByteReader &reader) const;

private:
    void _write(ByteWriter &writer, const EncodableValue &value, int depth) const;
    EncodableValue _read(ByteReader &reader, int depth) const;
};

} // namespace engine
