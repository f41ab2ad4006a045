#pragma once

#include "helper/ndef_record.h"

#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>

// An NDEF message: its records in message order.
class NdefMessage {
public:
    QList<NdefRecord> records;

    // Record header flags.
    static constexpr std::uint8_t messageBegin = 0x80;
    static constexpr std::uint8_t messageEnd = 0x40;
    static constexpr std::uint8_t shortRecord = 0x10;
    static constexpr std::uint8_t idLengthPresent = 0x08;

    // Reads records from the start while at least 2 bytes remain, up to the first record with
    // ME set. A record that runs past the data ends the message there, without an error: the
    // records before it are the message.
    static NdefMessage fromBytes(QByteArrayView data);

    // The first record whose type, decoded as UTF-8, is `type`; null when there is none. The
    // pointer is into this message's records, so a temporary message has none to give.
    const NdefRecord *find(QByteArrayView type) const &;
    const NdefRecord *find(QByteArrayView type) const && = delete;

    // One record as it stands in the data; the views point into the parsed buffer.
    struct RawRecord {
        std::uint8_t flags = 0;
        QByteArrayView type;
        QByteArrayView id;
        QByteArrayView payload;
    };

    // Reads the record at `pos` (flags, type length, 1- or 4-byte payload length, ID length
    // when IL is set, type, ID, payload) and moves `pos` past it; nullopt, with `pos` unchanged,
    // when any part runs past the data.
    static std::optional<RawRecord> readRecord(QByteArrayView data, qsizetype &pos);
    // The views would point into a buffer gone at the end of the call.
    static std::optional<RawRecord> readRecord(QByteArray &&data, qsizetype &pos) = delete;
};
