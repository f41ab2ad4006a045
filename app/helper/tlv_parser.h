#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

// Wallet data travels as hexadecimal text: two lower-case digits per byte, no separators.

// Reads pairs of hexadecimal digits (either case) from the start; a final odd character is
// ignored. Throws a format error (std::invalid_argument) for any other character in a pair.
QByteArray hexToByteArray(QStringView hex);

// Lower-case hexadecimal text of the bytes.
QString toHexString(QByteArrayView bytes);

// One primitive BER-TLV item; every field is hexadecimal text of the bytes as they stood.
struct TLV {
    QString tag;    // all tag bytes, such as "9f25"
    QString length; // the length field, long-form prefix included, such as "8120"
    QString value;
    bool isNested = false; // always false in the parser's output: constructed items are flattened

    QString toString() const;
};

class TLVParser {
public:
    // The primitive items of the data in the order they stand, constructed items replaced by
    // their contents. Throws a format error for text that is not hexadecimal and a range error
    // (std::out_of_range) when an item runs past the end of the data.
    static QList<TLV> parse(QStringView hex);

    // The walk behind parse(): appends the items of one level (and the levels inside it).
    static void getTLVList(QByteArrayView data, QList<TLV> &out);

    // The value of a length field (short form, or 0x8N followed by N big-endian bytes). Values
    // that do not fit 32 bits saturate at UINT64_MAX, so any bounds check rejects them.
    static std::uint64_t getLengthInt(QByteArrayView lengthField);

    static constexpr int maxNesting = 32;

private:
    static void walk(QByteArrayView data, QList<TLV> &out, int depth);
};
