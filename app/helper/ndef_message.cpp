/*
 * Parses an NDEF message into records of type and payload, and looks records up by type.
 * readRecord decodes one record header with its type, id and payload as views into the input, and
 * moves the caller's position only when the whole record fits. fromBytes copies each record's type
 * and payload out, and stops at the message-end flag or at the first record that does not fit.
 */
#include "helper/ndef_message.h"

#include <QString>

std::optional<NdefMessage::RawRecord> NdefMessage::readRecord(QByteArrayView data, qsizetype &pos) {
    const qsizetype size = data.size();
    // Works on a copy of pos, so a truncated record leaves the caller's position where it was.
    qsizetype at = pos;
    if (size - at < 2)
        return std::nullopt;
    RawRecord record;
    record.flags = std::uint8_t(data[at++]);
    const qsizetype typeLength = std::uint8_t(data[at++]);

    std::uint32_t payloadLength = 0;
    // Short records carry a one-byte payload length; other records carry four bytes, big-endian.
    // For example, 00 00 01 00 gives 256.
    if (record.flags & shortRecord) {
        if (size - at < 1)
            return std::nullopt;
        payloadLength = std::uint8_t(data[at++]);
    } else {
        if (size - at < 4)
            return std::nullopt;
        for (int i = 0; i < 4; ++i)
            payloadLength = payloadLength << 8 | std::uint8_t(data[at++]);
    }
    qsizetype idLength = 0;
    if (record.flags & idLengthPresent) {
        if (size - at < 1)
            return std::nullopt;
        idLength = std::uint8_t(data[at++]);
    }

    if (size - at < typeLength)
        return std::nullopt;
    record.type = data.sliced(at, typeLength);
    at += typeLength;
    if (size - at < idLength)
        return std::nullopt;
    record.id = data.sliced(at, idLength);
    at += idLength;
    // The comparison is done in 64 bits because a four-byte length can be larger than any
    // remainder could hold.
    if (std::uint64_t(size - at) < payloadLength)
        return std::nullopt;
    record.payload = data.sliced(at, qsizetype(payloadLength));
    at += qsizetype(payloadLength);

    pos = at;
    return record;
}

NdefMessage NdefMessage::fromBytes(QByteArrayView data) {
    NdefMessage message;
    qsizetype pos = 0;
    // Stops when fewer than two bytes are left. A record that does not fit ends the message, but
    // the records read before it are kept; ids are dropped.
    while (data.size() - pos >= 2) {
        const std::optional<RawRecord> record = readRecord(data, pos);
        if (!record)
            break;
        // Copies are needed because the record's views point into data, which the message does not
        // keep.
        message.records.append(
            NdefRecord{record->type.toByteArray(), record->payload.toByteArray()});
        if (record->flags & messageEnd)
            break;
    }
    return message;
}

// The first record whose type matches is returned; the pointer stays valid only while records is
// unchanged.
const NdefRecord *NdefMessage::find(QByteArrayView type) const & {
    const QString wanted = QString::fromUtf8(type);
    for (const NdefRecord &record : records) {
        if (QString::fromUtf8(record.type) == wanted)
            return &record;
    }
    return nullptr;
}
