#include "helper/der.h"

#include "helper/crypto.h"
#include "helper/wallet_exception.h"

#include <QByteArray>
#include <QString>

namespace der {

namespace {

// Reads one item at *pos and moves *pos past it.
Item readItem(QByteArrayView data, qsizetype *pos) {
    const qsizetype size = data.size();
    if (size - *pos < 2)
        throw formatError("DER item truncated");
    Item item;
    item.tag = std::uint8_t(data[(*pos)++]);
    std::uint32_t length = std::uint8_t(data[(*pos)++]);
    if (length & 0x80) {
        const int count = length & 0x7F;
        if (count == 0 || count > 4 || size - *pos < count)
            throw formatError("DER length not supported");
        length = 0;
        for (int i = 0; i < count; ++i)
            length = length << 8 | std::uint8_t(data[(*pos)++]);
    }
    if (length > std::uint64_t(size - *pos))
        throw formatError("DER item runs past the end of the data");
    item.content = data.sliced(*pos, qsizetype(length));
    *pos += qsizetype(length);
    return item;
}

} // namespace

QList<Item> sequenceElements(QByteArrayView data) {
    qsizetype pos = 0;
    const Item sequence = readItem(data, &pos);
    if (sequence.tag != 0x30)
        throw formatError("DER SEQUENCE expected");
    QList<Item> elements;
    qsizetype inner = 0;
    while (inner < sequence.content.size())
        elements.append(readItem(sequence.content, &inner));
    return elements;
}

openssl::EvpPkey ecPrivateKeyFromPem(QStringView pem) {
    QString body = pem.toString();
    body.remove(QStringLiteral("-----BEGIN EC PRIVATE KEY-----"));
    body.remove(QStringLiteral("-----END EC PRIVATE KEY-----"));
    body.remove(QLatin1Char('\n'));
    body.remove(QLatin1Char('\r'));
    const auto decoded = QByteArray::fromBase64Encoding(
        body.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw formatError("EC private key is not valid Base64");
    const QByteArray derBytes = *decoded;
    const QList<Item> elements = sequenceElements(derBytes);
    if (elements.size() < 2 || elements[1].tag != 0x04)
        throw formatError("EC private key has no private scalar");
    return crypto::privateKeyFromScalar(elements[1].content);
}

} // namespace der
