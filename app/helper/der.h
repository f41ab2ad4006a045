#pragma once

#include "helper/openssl_handles.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <QByteArray>

#include <cstdint>

// The little DER the wallet keys need: the elements of one SEQUENCE, and the EC private key of
// a PEM text read the way both wallet protocols read it.
namespace der {

struct Item {
    std::uint8_t tag = 0;
    QByteArrayView content; // points into the parsed buffer
};

// The elements of the SEQUENCE that makes up the whole of `data` (trailing bytes are ignored).
// Throws a format error for anything else. Only definite lengths of up to 4 bytes are read.
QList<Item> sequenceElements(QByteArrayView data);

// The elements point into `data`: a temporary buffer would leave them dangling, so none is taken.
QList<Item> sequenceElements(QByteArray &&data) = delete;

// The P-256 private key of a PEM text: an RFC 5915 ECPrivateKey ("EC PRIVATE KEY"), whose
// curve parameters are not read, or a PKCS #8 PrivateKeyInfo ("PRIVATE KEY") of an EC key on
// P-256, as other tools write keys. The armour lines and line breaks are removed, the rest is
// strict standard Base64, and the big-endian private scalar is the ECPrivateKey's OCTET STRING.
// Throws a format error "EC private key is unreadable: " with the reason when the text is not
// such a key; the error text never contains key material.
openssl::EvpPkey ecPrivateKeyFromPem(QStringView pem);

} // namespace der
