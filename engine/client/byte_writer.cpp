/*
 * Encodes fixed-width numbers least significant byte first, and prefixes texts and sizes with the
 * codec's variable-length size. Everything is appended to the owned vector in call order, and
 * ByteReader decodes the same layout.
 */
#include "engine/client/byte_writer.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace engine {

void ByteWriter::writeUint16(uint16_t value)
{
    _bytes.push_back(uint8_t(value));
    _bytes.push_back(uint8_t(value >> 8));
}

void ByteWriter::writeUint32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        _bytes.push_back(uint8_t(value >> (8 * i)));
}

void ByteWriter::writeInt32(int32_t value)
{
    writeUint32(std::bit_cast<uint32_t>(value));
}

void ByteWriter::writeInt64(int64_t value)
{
    auto v = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        _bytes.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::writeDouble(double value)
{
    writeInt64(std::bit_cast<int64_t>(value));
}

// Example: 100 gives the single byte 100; 300 gives 254 then 0x2C 0x01; 70000 gives 255 then four
// bytes. A size of exactly 254 already needs the two-byte form, because a lone 254 or 255 is a
// marker.
void ByteWriter::writeSize(size_t size)
{
    if (size < 254) {
        writeByte(uint8_t(size));
    } else if (size <= std::numeric_limits<uint16_t>::max()) {
        writeByte(254);
        writeUint16(uint16_t(size));
    } else if (size <= std::numeric_limits<uint32_t>::max()) {
        writeByte(255);
        writeUint32(uint32_t(size));
    } else {
        throw std::length_error("value too large for a message");
    }
}

void ByteWriter::writeBytes(std::span<const uint8_t> bytes)
{
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

void ByteWriter::writeText(std::string_view text)
{
    writeSize(text.size());
    _bytes.insert(_bytes.end(), text.begin(), text.end());
}

} // namespace engine
