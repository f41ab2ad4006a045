#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

// Appends the codec's little-endian encodings to a byte vector it owns.
class ByteWriter
{
public:
    void writeByte(uint8_t value) { _bytes.push_back(value); }
    void writeUint16(uint16_t value);
    void writeUint32(uint32_t value);
    void writeInt32(int32_t value);
    void writeInt64(int64_t value);
    void writeDouble(double value);
    // The size prefix that ByteReader::readSize reads.
    void writeSize(size_t size);
    void writeBytes(std::span<const uint8_t> bytes);
    void writeText(std::string_view text);

    void reserve(size_t size) { _bytes.reserve(size); }
    const std::vector<uint8_t> &bytes() const { return _bytes; }
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    std::vector<uint8_t> _bytes;
};

} // namespace engine
