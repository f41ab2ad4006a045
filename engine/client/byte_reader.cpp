/*
 * Reads little-endian integers, doubles, variable-width sizes and byte runs from a span, advancing
 * a position. Each read first checks the bytes left through _require, and failures go through
 * fail, which throws CodecError naming the current position.
 */
#include "engine/client/byte_reader.h"

#include <bit>
#include <cstring>

namespace engine {

ByteReader::ByteReader(std::span<const uint8_t> bytes)
    : _bytes(bytes)
{
}

void ByteReader::fail(const std::string &what) const
{
    throw CodecError("malformed message at byte " + std::to_string(_position) + ": " + what);
}

void ByteReader::_failTruncated(size_t count, const char *what) const
{
    fail(std::string("truncated ") + what + " (needs " + std::to_string(count) + " bytes, "
         + std::to_string(remaining()) + " left)");
}

uint16_t ByteReader::readUint16()
{
    _require(2, "16-bit size");
    // The first byte is the low one, so bytes 0x34 0x12 give 0x1234.
    uint16_t v = uint16_t(_bytes[_position]) | uint16_t(_bytes[_position + 1]) << 8;
    _position += 2;
    return v;
}

uint32_t ByteReader::readUint32()
{
    _require(4, "32-bit value");
    uint32_t v = 0;
    // Walks from the last byte down, so the last byte ends up most significant.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | _bytes[_position + i];
    _position += 4;
    return v;
}

int32_t ByteReader::readInt32()
{
    return std::bit_cast<int32_t>(readUint32());
}

int64_t ByteReader::readInt64()
{
    _require(8, "64-bit value");
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | _bytes[_position + i];
    _position += 8;
    return std::bit_cast<int64_t>(v);
}

double ByteReader::readDouble()
{
    return std::bit_cast<double>(readInt64());
}

size_t ByteReader::readSize()
{
    uint8_t first = readByte();
    // Values below 254 fit in the byte; 254 announces a 16-bit size and 255 a 32-bit one, so FE 00
    // 01 gives 256.
    if (first < 254)
        return first;
    if (first == 254)
        return readUint16();
    return readUint32();
}

std::span<const uint8_t> ByteReader::readBytes(size_t count)
{
    _require(count, "content");
    // The returned span views the reader's own bytes without copying them.
    auto out = _bytes.subspan(_position, count);
    _position += count;
    return out;
}

} // namespace engine
