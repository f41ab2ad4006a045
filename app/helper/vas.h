#pragma once

#include "helper/card_connection.h"
#include "helper/openssl_handles.h"
#include "helper/wallet_context.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The result of one successful Apple VAS decryption. The payload keeps the zero padding of the
// decryption buffer, so it may end in U+0000 characters.
struct DecryptedData {
    QString payload;
};

// The terminal side of Apple's Value Added Services protocol.
namespace vas {

// How many of the account's templates are tried before the fallback key.
inline constexpr int maxTemplateAttempts = 20;

// Reads the Apple Wallet pass on the phone: the fixed GET VAS DATA command, then decryption with
// the account's key for each of the first 20 templates' pass type identifiers, then with the
// fallback key and identifier. Returns nullopt when the phone refuses or nothing decrypts.
// Throws when the context is missing (null) or the answer is too short to hold a message.
std::optional<QString> handleApplePay(const WalletContext *context, CardConnection &card);

// The GET VAS DATA command; the same for every account.
QByteArray buildGetVasDataCommand();

// Decrypts one VAS message (4-byte key id, 32-byte X of the phone's ephemeral key, AES-GCM
// ciphertext and tag) for a pass type identifier, with the account key or, when none is given,
// the configured fallback key. Throws WalletException("Could not decrypt data") when neither
// point prefix decrypts, and at once when the key cannot be read.
DecryptedData decryptVasData(QByteArrayView message, const QString &passTypeIdentifier,
                             const std::optional<QString> &accountPem = std::nullopt);

openssl::EvpPkey loadPrivateKeyFromPem(QStringView pem);
// A SubjectPublicKeyInfo whose BIT STRING holds a 33-byte compressed P-256 point.
openssl::EvpPkey loadPublicKeyFromDer(QByteArrayView der);
QByteArray computeSharedSecret(EVP_PKEY *privateKey, EVP_PKEY *publicKey);
// 0D, "id-aes256-GCM", "ApplePay encrypted VAS data", SHA-256 of the identifier: 73 bytes.
QByteArray generateSharedInfo(const QString &passTypeIdentifier);
// ANSI X9.63 with SHA-256, one block: the 32-byte AES key.
QByteArray deriveKey(QByteArrayView sharedSecret, QByteArrayView sharedInfo);
// AES-256-GCM with a 16-byte zero IV; the output is zero-padded to a multiple of 16 bytes.
// Throws on a tag mismatch.
QByteArray decryptAesGcm(QByteArrayView key, QByteArrayView cipherWithTag);
// The 26-byte SubjectPublicKeyInfo header of a compressed P-256 point.
QByteArray hexStringToBytes();

} // namespace vas
