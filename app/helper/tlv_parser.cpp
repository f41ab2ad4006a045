/*
 * Converts between bytes and hexadecimal text and flattens BER-TLV data. parse turns the text into
 * bytes, then walk reads tag, length and value at each level and recurses into constructed items,
 * so only primitive items reach the list, each field rendered back as hex. getLengthInt decodes
 * the length field that walk has already sliced out.
 */
#include "helper/tlv_parser.h"

#include "helper/wallet_exception.h"

namespace {

// Compares the UTF-16 unit, so only ASCII digits and letters count; -1 marks anything else.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QByteArray hexToByteArray(QStringView hex) {
    QByteArray out;
    out.reserve(hex.size() / 2);
    // The i + 1 < size bound drops a final odd character: "abc" gives the single byte ab.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            throw formatError("Invalid hexadecimal text at position " + QString::number(i));
        out.append(char(high << 4 | low));
    }
    return out;
}

QString toHexString(QByteArrayView bytes) {
    return QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toHex());
}

QString TLV::toString() const {
    return "Tag: " + tag + ", Length: " + length + ", Value: " + value +
           ", IsNested: " + (isNested ? "true" : "false");
}

QList<TLV> TLVParser::parse(QStringView hex) {
    QList<TLV> out;
    getTLVList(hexToByteArray(hex), out);
    return out;
}

std::uint64_t TLVParser::getLengthInt(QByteArrayView lengthField) {
    if (lengthField.isEmpty())
        return 0;
    const auto first = std::uint8_t(lengthField[0]);
    // Short form: the byte itself is the length.
    if (first < 0x80)
        return first;
    // Long form: the bytes after the first, big-endian; "820100" gives 256 and a lone "80" gives
    // 0. Once the value so far passes 0xFFFFFF, a further byte would exceed 32 bits, so it
    // saturates.
    std::uint64_t length = 0;
    for (qsizetype i = 1; i < lengthField.size(); ++i) {
        if (length > 0xFFFFFFu)
            return UINT64_MAX;
        length = length << 8 | std::uint8_t(lengthField[i]);
    }
    return length;
}

void TLVParser::getTLVList(QByteArrayView data, QList<TLV> &out) {
    walk(data, out, 0);
}

void TLVParser::walk(QByteArrayView data, QList<TLV> &out, int depth) {
    // Card answers nest a few levels; the bound keeps hostile data from exhausting the stack.
    if (depth > maxNesting)
        throw formatError("TLV nesting deeper than " + QString::number(maxNesting) + " levels");
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype tagStart = pos;
        const auto first = std::uint8_t(data[pos++]);
        const bool constructed = first & 0x20;
        // Low five bits all set mean more tag bytes follow: 9f 25 ends at 25, which lacks 0x80.
        if ((first & 0x1F) == 0x1F) {
            // Subsequent tag bytes carry 0x80 while more follow.
            while (true) {
                if (pos >= size)
                    throw rangeError("TLV tag runs past the end of the data");
                if (!(std::uint8_t(data[pos++]) & 0x80))
                    break;
            }
        } else if (first == 0x00) {
            return; // padding ends this level
        }
        const QByteArrayView tag = data.sliced(tagStart, pos - tagStart);

        if (pos >= size)
            throw rangeError("TLV length missing after tag " + toHexString(tag));
        const qsizetype lengthStart = pos;
        const auto lengthByte = std::uint8_t(data[pos++]);
        if (lengthByte >= 0x80) {
            // 0x8N announces N length bytes; the whole field, prefix included, goes to
            // getLengthInt.
            const qsizetype count = lengthByte & 0x7F;
            if (count > size - pos)
                throw rangeError("TLV length field runs past the end of the data");
            pos += count;
        }
        const QByteArrayView lengthField = data.sliced(lengthStart, pos - lengthStart);
        const std::uint64_t length = getLengthInt(lengthField);
        // Compared unsigned, so a saturated UINT64_MAX length always fails here.
        if (length > std::uint64_t(size - pos))
            throw rangeError("TLV value of " + QString::number(length) + " bytes at offset " +
                             QString::number(pos) + " runs past the end of " +
                             QString::number(size) + " bytes");
        const QByteArrayView value = data.sliced(pos, qsizetype(length));
        pos += qsizetype(length);

        // The constructed item itself is not listed; its children are, each bounded by the value's
        // bytes.
        if (constructed)
            walk(value, out, depth + 1);
        else
            out.append(TLV{toHexString(tag), toHexString(lengthField), toHexString(value), false});
    }
}
