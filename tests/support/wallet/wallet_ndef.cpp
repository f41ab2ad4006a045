/*
 * Encodes and decodes flat NDEF messages. writeMessage sets the begin and end flags from each
 * record's position and picks the short or the four-byte length form for each payload. readMessage
 * walks the records with a bounds-checked cursor and stops at the first end flag. Callers reach
 * nested messages by decoding a payload again.
 */
#include "wallet/wallet_ndef.h"

namespace virtual_wallet {

QByteArray writeMessage(const QList<Record> &records) {
    QByteArray out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        // Payloads of up to 255 bytes use the one-byte short length; larger ones use a big-endian
        // 32-bit length.
        const bool isShort = r.payload.size() <= 255;
        // 0x04 is the external-type TNF; 0x80 and 0x40 mark the first and the last record. A
        // single record therefore carries both, so a short payload without an ID gets flags 0xD4.
        quint8 flags = 0x04;
        if (i == 0)
            flags |= 0x80;
        if (i == records.size() - 1)
            flags |= 0x40;
        if (isShort)
            flags |= 0x10;
        if (!r.id.isEmpty())
            flags |= 0x08;
        out += char(flags);
        out += char(r.type.size());
        if (isShort) {
            out += char(r.payload.size());
        } else {
            const auto n = quint32(r.payload.size());
            out += char(n >> 24);
            out += char(n >> 16);
            out += char(n >> 8);
            out += char(n);
        }
        if (!r.id.isEmpty())
            out += char(r.id.size());
        out += r.type + r.id + r.payload;
    }
    return out;
}

std::optional<QList<Record>> readMessage(QByteArrayView data) {
    QList<Record> records;
    qsizetype pos = 0;
    auto take = [&](qsizetype n) -> std::optional<QByteArrayView> {
        // Refuses any read past the data; pos moves only when the read succeeds.
        if (n < 0 || data.size() - pos < n)
            return std::nullopt;
        const QByteArrayView part = data.sliced(pos, n);
        pos += n;
        return part;
    };
    while (pos < data.size()) {
        const auto head = take(2);
        if (!head)
            return std::nullopt;
        const auto flags = quint8((*head)[0]);
        const qsizetype typeLength = quint8((*head)[1]);
        qsizetype payloadLength = 0;
        const auto lengthBytes = take(flags & 0x10 ? 1 : 4);
        if (!lengthBytes)
            return std::nullopt;
        for (char c : *lengthBytes)
            payloadLength = payloadLength << 8 | quint8(c);
        qsizetype idLength = 0;
        if (flags & 0x08) {
            const auto idLengthByte = take(1);
            if (!idLengthByte)
                return std::nullopt;
            idLength = quint8((*idLengthByte)[0]);
        }
        const auto type = take(typeLength);
        const auto id = type ? take(idLength) : std::nullopt;
        const auto payload = id ? take(payloadLength) : std::nullopt;
        if (!payload)
            return std::nullopt;
        records.append(Record{type->toByteArray(), payload->toByteArray(), id->toByteArray()});
        // Bytes after the record flagged as last are ignored. Data that ends without such a flag
        // still succeeds, and empty data gives an empty list.
        if (flags & 0x40)
            break;
    }
    return records;
}

std::optional<QByteArray> payloadOf(const QList<Record> &records, QByteArrayView type) {
    for (const Record &r : records) {
        if (r.type == type)
            return r.payload;
    }
    return std::nullopt;
}

} // namespace virtual_wallet
