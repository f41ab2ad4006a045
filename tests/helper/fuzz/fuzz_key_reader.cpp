// Fuzz target: the PEM and DER key readers. The input as PEM text, its bytes as the Base64 body
// of both armours (so the DER walk sees arbitrary data), and as a SubjectPublicKeyInfo. A
// format error is a valid outcome; a crash, an over-read or undefined behaviour is a fault.
#include "helper/der.h"
#include "helper/vas.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void readPem(const QString &pem) {
    try {
        (void)der::ecPrivateKeyFromPem(pem);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readPem(QString::fromLatin1(bytes));
    const QString body = QString::fromLatin1(bytes.toByteArray().toBase64());
    readPem("-----BEGIN EC PRIVATE KEY-----\n" + body + "\n-----END EC PRIVATE KEY-----\n");
    readPem("-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n");
    try {
        (void)vas::loadPublicKeyFromDer(bytes);
    } catch (const std::exception &) {
    }
    try {
        const QList<der::Item> items = der::sequenceElements(bytes);
        for (const der::Item &item : items) {
            if (item.content.data() < bytes.data() ||
                item.content.data() + item.content.size() > bytes.data() + bytes.size())
                __builtin_trap(); // an item can only hold bytes of the input
        }
    } catch (const std::exception &) {
    }
    return 0;
}
