/*
 * Reads just enough DER to take a P-256 private scalar out of a PEM key. readItem decodes one
 * tag-length-value item and advances a shared position, itemsOf splits a run of such items, and
 * sequenceElements unwraps one outer SEQUENCE. Each Item is a view into the caller's bytes.
 * ecPrivateKeyFromPem strips the armour, decodes the Base64, picks RFC 5915 or PKCS #8 by the tag
 * of the second element, and passes the scalar to crypto::privateKeyFromScalar.
 */
#include "helper/der.h"

#include "helper/crypto.h"
#include "helper/wallet_exception.h"

#include <QByteArray>
#include <QString>

namespace der {

namespace {

// Reads one item at *pos and moves *pos past it.
Item readItem(QByteArrayView data, qsizetype *pos) {
    // Only single-byte tags are read. A short-form length is one byte below 0x80; in the long
    // form, the low 7 bits give the number of length bytes that follow. For example, 82 01 00
    // gives a count of 2 and a length of 256.
    const qsizetype size = data.size();
    if (size - *pos < 2)
        throw formatError("DER item truncated");
    Item item;
    item.tag = std::uint8_t(data[(*pos)++]);
    std::uint32_t length = std::uint8_t(data[(*pos)++]);
    if (length & 0x80) {
        const int count = length & 0x7F;
        // A count of 0 is the indefinite form. More than 4 bytes would not fit the 32-bit length.
        if (count == 0 || count > 4 || size - *pos < count)
            throw formatError("DER length not supported");
        length = 0;
        for (int i = 0; i < count; ++i)
            length = length << 8 | std::uint8_t(data[(*pos)++]);
    }
    // The comparison is done in 64 bits so a length near 2^32 cannot wrap. When this throws, *pos
    // has already moved past the header.
    if (length > std::uint64_t(size - *pos))
        throw formatError("DER item runs past the end of the data");
    item.content = data.sliced(*pos, qsizetype(length));
    *pos += qsizetype(length);
    return item;
}

// The items that make up `content`, one after the other.
QList<Item> itemsOf(QByteArrayView content) {
    QList<Item> items;
    qsizetype pos = 0;
    // Each item must fit completely; a partial item at the end throws rather than being skipped.
    while (pos < content.size())
        items.append(readItem(content, &pos));
    return items;
}

// DER of the OIDs id-ecPublicKey (1.2.840.10045.2.1) and prime256v1 (1.2.840.10045.3.1.7).
const QByteArray ecPublicKeyOid = QByteArray::fromHex("2a8648ce3d0201");
const QByteArray prime256v1Oid = QByteArray::fromHex("2a8648ce3d030107");

// The private scalar of a PKCS #8 PrivateKeyInfo (version, AlgorithmIdentifier, OCTET STRING
// holding an RFC 5915 ECPrivateKey) of an EC key on P-256.
QByteArrayView pkcs8EcScalar(const QList<Item> &elements) {
    // The first element, the version, is not checked.
    if (elements.size() < 3 || elements[1].tag != 0x30 || elements[2].tag != 0x04)
        throw formatError("neither an RFC 5915 nor a PKCS #8 private key");
    const QList<Item> algorithm = itemsOf(elements[1].content);
    if (algorithm.size() < 2 || algorithm[0].tag != 0x06 || algorithm[0].content != ecPublicKeyOid)
        throw formatError("the PKCS #8 key is not an EC key");
    if (algorithm[1].tag != 0x06 || algorithm[1].content != prime256v1Oid)
        throw formatError("the PKCS #8 key is not on P-256");
    // inner[0], the ECPrivateKey version, is not checked either; inner[1] is its private key OCTET
    // STRING.
    const QList<Item> inner = sequenceElements(elements[2].content);
    if (inner.size() < 2 || inner[1].tag != 0x04)
        throw formatError("the PKCS #8 key has no private scalar");
    return inner[1].content;
}

} // namespace

QList<Item> sequenceElements(QByteArrayView data) {
    qsizetype pos = 0;
    const Item sequence = readItem(data, &pos);
    if (sequence.tag != 0x30)
        throw formatError("DER SEQUENCE expected");
    return itemsOf(sequence.content);
}

openssl::EvpPkey ecPrivateKeyFromPem(QStringView pem) {
    QString body = pem.toString();
    for (const char *label : {"EC PRIVATE KEY", "PRIVATE KEY"}) {
        body.remove(QStringLiteral("-----BEGIN %1-----").arg(QLatin1String(label)));
        body.remove(QStringLiteral("-----END %1-----").arg(QLatin1String(label)));
    }
    // Only line breaks are removed. Other whitespace, such as spaces or tabs, makes the strict
    // decode fail.
    body.remove(QLatin1Char('\n'));
    body.remove(QLatin1Char('\r'));
    const auto decoded = QByteArray::fromBase64Encoding(
        body.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // A Base64 error and an empty body both give an empty array, which is then reported as not
    // being PEM.
    const QByteArray derBytes = decoded ? *decoded : QByteArray();
    QByteArrayView scalar;
    try {
        if (derBytes.isEmpty())
            throw formatError("not PEM of an EC or PKCS #8 private key");
        const QList<Item> elements = sequenceElements(derBytes);
        // In an ECPrivateKey the second element is the OCTET STRING holding the scalar. In PKCS #8
        // it is the AlgorithmIdentifier SEQUENCE (tag 0x30), so the tag alone tells the two forms
        // apart.
        scalar = elements.size() >= 2 && elements[1].tag == 0x04 ? elements[1].content
                                                                 : pkcs8EcScalar(elements);
    } catch (const std::invalid_argument &error) {
        // One text for every way the key cannot be read, with the way it failed.
        throw formatError(
            "EC private key is unreadable: " +
            QString::fromUtf8(error.what()).remove(QStringLiteral("FormatException: ")));
    }
    // scalar points into derBytes, which lives until the function returns, so the view is still
    // valid here. Errors from this call are outside the try and pass through unchanged.
    return crypto::privateKeyFromScalar(scalar);
}

} // namespace der
