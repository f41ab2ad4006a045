/*
 * Implements the standard message codec: each value is written as a type byte followed by its
 * content, with fixed-width numbers little-endian and sizes in ByteWriter's variable prefix.
 * Values are read back by the same recursive walk. Both directions cap nesting at kMaxDepth.
 * Decoding also checks UTF-8, checks counts against the bytes left and rejects trailing bytes,
 * throwing CodecError on any mismatch. Custom values and type bytes from 0x80 up go through
 * writeCustomValue and readValueOfType, which fail in this class.
 */
#include "engine/client/standard_message_codec.h"

#include <cstring>

namespace engine {

namespace {

// Any type byte below 0x80 that is not listed here is rejected by _read.
enum Type : uint8_t {
    Null = 0x00,
    True = 0x01,
    False = 0x02,
    Int32 = 0x03,
    Int64 = 0x04,
    Double = 0x06,
    Text = 0x07,
    Bytes = 0x08,
    List = 0x0C,
    Map = 0x0D,
    TextMap = 0x0E,
};

bool isValidUtf8(std::span<const uint8_t> s)
{
    size_t i = 0;
    while (i < s.size()) {
        // Most texts are ASCII: skip eight such bytes at a time.
        if (i + 8 <= s.size()) {
            uint64_t block;
            std::memcpy(&block, s.data() + i, 8);
            // No byte in the block has its top bit set, so all eight are ASCII.
            if ((block & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        uint8_t c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, which must lie inside the span.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms (for example C0 80 decodes to 0, which needs only one byte),
        // values above U+10FFFF, and UTF-16 surrogates.
        static constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string readText(ByteReader &reader)
{
    size_t size = reader.readSize();
    // readBytes fails if the size runs past the end, before any UTF-8 check is made.
    auto bytes = reader.readBytes(size);
    if (!isValidUtf8(bytes))
        reader.fail("text is not valid UTF-8");
    return std::string(bytes.begin(), bytes.end());
}

bool allKeysAreTexts(const EncodableMap &map)
{
    for (const auto &[key, value] : map) {
        if (!key.is<std::string>())
            return false;
    }
    return true;
}

} // namespace

const StandardMessageCodec &StandardMessageCodec::instance()
{
    // A function-local static, built once on first use and shared by all callers.
    static const StandardMessageCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue &value) const
{
    ByteWriter writer;
    writeValue(writer, value);
    return writer.take();
}

EncodableValue StandardMessageCodec::decodeMessage(std::span<const uint8_t> bytes) const
{
    // An empty message decodes to null without reading a type byte.
    if (bytes.empty())
        return EncodableValue();
    ByteReader reader(bytes);
    EncodableValue value = readValue(reader);
    // The whole span must be one value; trailing bytes mean the message is malformed.
    if (!reader.atEnd())
        reader.fail(std::to_string(reader.remaining()) + " bytes after the value");
    return value;
}

void StandardMessageCodec::writeValue(ByteWriter &writer, const EncodableValue &value) const
{
    _write(writer, value, 0);
}

EncodableValue StandardMessageCodec::readValue(ByteReader &reader) const
{
    return _read(reader, 0);
}

void StandardMessageCodec::writeCustomValue(ByteWriter &, const CustomEncodableValue &value) const
{
    throw CodecError("no codec extension writes custom type " + std::to_string(value.typeId));
}

EncodableValue StandardMessageCodec::readValueOfType(uint8_t type, ByteReader &reader) const
{
    reader.fail("unknown type byte " + std::to_string(type));
}

void StandardMessageCodec::_write(ByteWriter &writer, const EncodableValue &value, int depth) const
{
    // Depth counts container levels from 0 at the top, so values nested more than kMaxDepth levels
    // are refused when writing and reading alike.
    if (depth > kMaxDepth)
        throw CodecError("value nested deeper than " + std::to_string(kMaxDepth) + " levels");
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writer.writeByte(Null);
            } else if constexpr (std::is_same_v<T, bool>) {
                // Booleans have no content byte; the type byte alone is the value.
                writer.writeByte(v ? True : False);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                writer.writeByte(Int32);
                writer.writeInt32(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                writer.writeByte(Int64);
                writer.writeInt64(v);
            } else if constexpr (std::is_same_v<T, double>) {
                writer.writeByte(Double);
                writer.writeDouble(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                writer.writeByte(Text);
                writer.writeText(v);
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                writer.writeByte(Bytes);
                // Bytes and texts carry their length in the size prefix, while lists and maps
                // carry an element count.
                writer.writeSize(v.size());
                writer.writeBytes(v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                writer.writeByte(List);
                writer.writeSize(v.size());
                for (const auto &item : v)
                    _write(writer, item, depth + 1);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                // Example: {"a": 1} is written as 0x0E, 0x01, then the key as size 0x01 and the
                // byte 'a' with no Text type byte, then 0x03 and 01 00 00 00. An empty map also
                // counts as text-keyed.
                bool textKeys = allKeysAreTexts(v);
                writer.writeByte(textKeys ? TextMap : Map);
                writer.writeSize(v.size());
                for (const auto &[key, item] : v) {
                    if (textKeys)
                        writer.writeText(*key.template getIf<std::string>());
                    else
                        _write(writer, key, depth + 1);
                    _write(writer, item, depth + 1);
                }
            } else if constexpr (std::is_same_v<T, CustomEncodableValue>) {
                // No type byte is written here; writeCustomValue writes the whole encoding.
                writeCustomValue(writer, v);
            }
        },
        value.variant());
}

EncodableValue StandardMessageCodec::_read(ByteReader &reader, int depth) const
{
    if (depth > kMaxDepth)
        reader.fail("value nested deeper than " + std::to_string(kMaxDepth) + " levels");
    uint8_t type = reader.readByte();
    switch (type) {
    case Null:
        return EncodableValue();
    case True:
        return EncodableValue(true);
    case False:
        return EncodableValue(false);
    case Int32:
        return EncodableValue(reader.readInt32());
    case Int64:
        return EncodableValue(reader.readInt64());
    case Double:
        return EncodableValue(reader.readDouble());
    case Text:
        return EncodableValue(readText(reader));
    case Bytes: {
        auto bytes = reader.readBytes(reader.readSize());
        return EncodableValue(EncodableBytes(bytes.begin(), bytes.end()));
    }
    case List: {
        size_t count = reader.readSize();
        // Every element takes at least one byte: a count beyond what is left is malformed, and
        // checking it first keeps a forged count from reserving huge memory.
        if (count > reader.remaining())
            reader.fail("list of " + std::to_string(count) + " items runs past the end");
        EncodableList list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i)
            list.push_back(_read(reader, depth + 1));
        return EncodableValue(std::move(list));
    }
    case Map:
    case TextMap: {
        size_t count = reader.readSize();
        // Each entry needs at least two bytes, one for the key and one for the value (a text key's
        // size prefix counts), hence the halving: 5 entries with 9 bytes left fail.
        if (count > reader.remaining() / 2)
            reader.fail("map of " + std::to_string(count) + " entries runs past the end");
        EncodableMap map;
        for (size_t i = 0; i < count; ++i) {
            // A TextMap key has no type byte and is read as a bare text.
            EncodableValue key = type == TextMap ? EncodableValue(readText(reader))
                                                 : _read(reader, depth + 1);
            EncodableValue item = _read(reader, depth + 1);
            // Maps are written in key order, so the end is nearly always the right place; a
            // repeated key keeps its last value.
            if (map.empty() || map.rbegin()->first < key) {
                map.emplace_hint(map.end(), std::move(key), std::move(item));
                continue;
            }
            auto at = map.lower_bound(key);
            // lower_bound finds the first key not below key; if key is not below that one either,
            // the two are equal and the value is replaced.
            if (at != map.end() && !(key < at->first))
                at->second = std::move(item);
            else
                map.emplace_hint(at, std::move(key), std::move(item));
        }
        return EncodableValue(std::move(map));
    }
    default:
        // Type bytes from 0x80 up go to readValueOfType, which in this class fails like any other
        // unknown type.
        if (type >= 0x80)
            return readValueOfType(type, reader);
        reader.fail("unknown type byte " + std::to_string(type));
    }
}

} // namespace engine
