#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace engine {

// A decoding failure: the bytes are not a valid message. Its text says what was wrong and where.
class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a byte span front to back and never reads past its end: every read checks the bytes
// left and throws CodecError instead. The span must outlive the reader.
class ByteReader
{
public:
    explicit ByteReader(std::span<const uint8_t> bytes);

    uint8_t readByte()
    {
        _require(1, "byte");
        return _bytes[_position++];
    }
    uint16_t readUint16();
    uint32_t readUint32();
    int32_t readInt32();
    int64_t readInt64();
    double readDouble();
    // The codec's size prefix: one byte below 254, 254 + two bytes, 255 + four bytes.
    size_t readSize();
    std::span<const uint8_t> readBytes(size_t count);

    size_t position() const { return _position; }
    size_t remaining() const { return _bytes.size() - _position; }
    bool atEnd() const { return _position == _bytes.size(); }

    [[noreturn]] void fail(const std::string &what) const;

private:
    void _require(size_t count, const char *what) const
    {
        if (count > remaining())
            _failTruncated(count, what);
    }
    [[noreturn]] void _failTruncated(size_t count, const char *what) const;

    std::span<const uint8_t> _bytes;
    size_t _position = 0;
};

} // namespace engine
