// Fuzz target: the NDEF reader and the pass value search over arbitrary phone answers.
#include "helper/ndef_message.h"
#include "helper/smart_tap.h"
#include "helper/tlv_parser.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const NdefMessage message = NdefMessage::fromBytes(bytes);
    qsizetype total = 0;
    for (const NdefRecord &record : message.records)
        total += record.type.size() + record.payload.size();
    if (total > bytes.size())
        __builtin_trap(); // records can only hold bytes of the input
    try {
        (void)smart_tap::getNdefPayload(toHexString(bytes));
    } catch (const std::out_of_range &) {
    }
    return 0;
}
