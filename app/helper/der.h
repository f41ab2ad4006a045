#pragma once

#include "helper/openssl_handles.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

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

// The P-256 private key of an RFC 5915 ECPrivateKey in PEM armour: the armour lines and line
// breaks are removed, the rest is strict standard Base64, and the SEQUENCE's second element, an
// OCTET STRING, is the big-endian scalar. The curve parameters the key may carry are not read.
// Throws on any failure; the error text never contains key material.
openssl::EvpPkey ecPrivateKeyFromPem(QStringView pem);

} // namespace der
