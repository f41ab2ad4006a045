// Fuzz target: TLV walk over arbitrary card answers, and the hex reader over arbitrary text.
// Any exception of the parser's own kinds is a valid outcome; a crash or over-read is a fault.
#include "helper/tlv_parser.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        QList<TLV> items;
        TLVParser::getTLVList(bytes, items);
        for (const TLV &tlv : items) {
            if (tlv.isNested || tlv.tag.isEmpty() || tlv.value.size() % 2)
                __builtin_trap();
        }
        // What was listed must read back as the same hexadecimal text.
        if (!items.isEmpty() &&
            toHexString(hexToByteArray(items.first().value)) != items.first().value)
            __builtin_trap();
    } catch (const std::out_of_range &) {
    } catch (const std::invalid_argument &) {
    }
    try {
        (void)TLVParser::parse(QString::fromLatin1(bytes));
    } catch (const std::out_of_range &) {
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
