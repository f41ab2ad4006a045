/*
 * Plays a phone's wallet. answer() handles the select, rejects every command but GET VAS DATA, and
 * otherwise prefixes the payload with the timestamp, encrypts it with encryptMessage() and wraps
 * the result in the fixed header the desk expects.
 */
#include "wallet/virtual_apple_wallet.h"

#include "helper/crypto.h"

namespace virtual_wallet {

VirtualAppleWallet::VirtualAppleWallet(EVP_PKEY *merchantKey, QString passTypeIdentifier,
                                       QByteArray payload, Options options)
    : _merchantKey(merchantKey)
    , _passTypeIdentifier(std::move(passTypeIdentifier))
    , _payload(std::move(payload))
    , _options(std::move(options)) {}

QByteArray VirtualAppleWallet::answer(QByteArrayView command) {
    if (isSelect(command))
        return selectAnswer(_options.walletType);
    // Any command not starting 80 CA 01 01 gets 6D00, the ISO 7816 status for an unsupported
    // instruction.
    if (!command.startsWith(QByteArray::fromHex("80ca0101")))
        return withStatus({}, 0x6D00);
    if (_options.refusal)
        return withStatus({}, *_options.refusal);

    QByteArray plain;
    // Writes the timestamp as 4 big-endian bytes: the default 0x2a000000 becomes 2A 00 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        plain += char(_options.timestamp >> shift);
    plain += _payload;
    const QByteArray message =
        encryptMessage(_merchantKey, _passTypeIdentifier, plain, _options.parity);
    // The desk skips the first 8 bytes: a mobile token object, the cryptogram's tag and a
    // one-byte length (not strictly BER for messages over 127 bytes, which the desk ignores).
    const QByteArray header = QByteArray::fromHex("9f2a0200019f27") + char(message.size());
    return withStatus(header + message, 0x9000);
}

QByteArray VirtualAppleWallet::encryptMessage(EVP_PKEY *merchantKey,
                                              const QString &passTypeIdentifier,
                                              QByteArrayView plain, Parity parity) {
    openssl::EvpPkey ephemeral;
    QByteArray ephemeralPoint;
    // Regenerates the ephemeral key until its compressed point starts with 02 (even Y) or 03 (odd
    // Y) as asked; Any takes the first key.
    do {
        ephemeral = crypto::generateKey();
        ephemeralPoint = crypto::compressedPublicKey(ephemeral.get());
    } while ((parity == Parity::Even && ephemeralPoint[0] != '\x02') ||
             (parity == Parity::Odd && ephemeralPoint[0] != '\x03'));

    // X9.63 KDF over the ECDH secret with the VAS shared info, computed here on its own.
    const QByteArray shared = crypto::ecdhSharedX(ephemeral.get(), merchantKey);
    const QByteArray sharedInfo = QByteArray("\x0d"
                                             "id-aes256-GCM"
                                             "ApplePay encrypted VAS data") +
                                  crypto::sha256(passTypeIdentifier.toUtf8());
    // One X9.63 round with counter 00000001 yields the 32-byte AES-256 key; the explicit length
    // keeps the zero bytes, which a C string would end at.
    const QByteArray key = crypto::sha256(shared + QByteArray("\x00\x00\x00\x01", 4) + sharedInfo);
    QByteArray tag;
    const QByteArray cipher = crypto::aes256GcmEncrypt(key, QByteArray(16, '\0'), plain, &tag);

    // Key id: the first 4 bytes of SHA-256 over the merchant public key's X coordinate, which is
    // the compressed point without its prefix byte.
    const QByteArray keyId =
        crypto::sha256(crypto::compressedPublicKey(merchantKey).mid(1)).left(4);
    return keyId + ephemeralPoint.mid(1) + cipher + tag;
}

} // namespace virtual_wallet
