// The Smart Tap NDEF writers and the pass value search of smart_tap.h.
#include "helper/smart_tap.h"

#include "helper/ndef_message.h"
#include "helper/tlv_parser.h"
#include "helper/wallet_exception.h"

#include <QStringDecoder>

namespace smart_tap {

namespace {

constexpr std::uint8_t externalType = 0x04;
// Nested messages hold a few levels; deeper ones are not searched, so hostile data cannot
// exhaust the stack.
constexpr int maxNesting = 16;

QString passValue(QByteArrayView payload) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(payload);
    if (decoder.hasError())
        text = QString::fromLatin1(payload); // each byte the character of the same code
    return text.remove(QChar(u'\0'));
}

std::optional<QString> searchLevel(QByteArrayView data, int depth) {
    qsizetype pos = 0;
    while (data.size() - pos >= 2) {
        const std::optional<NdefMessage::RawRecord> record = NdefMessage::readRecord(data, pos);
        if (!record)
            throw rangeError("NDEF record at offset " + QString::number(pos) +
                             " runs past the end of " + QString::number(data.size()) + " bytes");
        if (QString::fromUtf8(record->type) == u"n" || QString::fromUtf8(record->id) == u"n")
            return passValue(record->payload);
        if (record->payload.size() >= 3 &&
            (std::uint8_t(record->payload[0]) & NdefMessage::shortRecord) && depth < maxNesting) {
            try {
                if (std::optional<QString> value = searchLevel(record->payload, depth + 1))
                    return value;
            } catch (const std::exception &) {
                // Not a message after all: go on with the next record of this level.
            }
        }
        if (record->flags & NdefMessage::messageEnd)
            break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> getNdefPayload(QStringView hex) {
    return searchLevel(hexToByteArray(hex), 0);
}

QByteArray createNdefRecord(const QString &type, QByteArrayView payload) {
    const QByteArray typeBytes = type.toUtf8();
    const bool isShort = payload.size() < 256;
    QByteArray record;
    record.append(char(externalType | (isShort ? NdefMessage::shortRecord : 0)));
    record.append(char(typeBytes.size()));
    if (isShort) {
        record.append(char(payload.size()));
    } else {
        const auto length = quint32(payload.size());
        for (int i = 0; i < 4; ++i)
            record.append(char(length >> (24 - 8 * i)));
    }
    record.append(typeBytes);
    record.append(payload.data(), payload.size());
    return record;
}

QByteArray createNdefMessage(const QList<QByteArray> &records) {
    QList<QByteArray> marked = records;
    if (marked.isEmpty())
        return {};
    marked.first()[0] = char(marked.first()[0] | NdefMessage::messageBegin);
    marked.last()[0] = char(marked.last()[0] | NdefMessage::messageEnd);
    return marked.join();
}

} // namespace smart_tap
