#pragma once

#include "helper/card_connection.h"
#include "helper/openssl_handles.h"
#include "helper/wallet_context.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The terminal side of Google Smart Tap: a signed negotiate command opens the secure channel,
// a get data command fetches the encrypted record bundle holding the pass value.
namespace smart_tap {

// Reads the Google Wallet pass on the phone. Returns nullopt when the phone refuses a command
// or the bundle does not decrypt or holds no value. Throws when the context or the account's
// Smart Tap credentials are missing, or an answer lacks its records.
std::optional<QString> handleAndroidPay(const WalletContext *context, CardConnection &card,
                                        const QString &deviceNonceHex);

// One negotiate command with the session values the decryption needs later.
struct NegotiateCommand {
    QByteArray command;
    QByteArray signedData; // terminal nonce, device nonce, collector id, terminal public key
    QByteArray signature;  // DER ECDSA-SHA256 of signedData with the account key
    QByteArray sessionId;  // 8 random bytes
};

NegotiateCommand buildNegotiateSecureChannelApdu(const QString &collectorId,
                                                 const QString &accountPem,
                                                 const QString &deviceNonceHex,
                                                 EVP_PKEY *terminalEphemeralKey,
                                                 QByteArrayView terminalNonce);
QByteArray buildGetDataApdu(const QString &collectorId, QByteArrayView sessionId);

// (session id, phone public key) of a negotiate answer's data; throws without "nrs", "ses" or
// "dpk" records.
std::pair<QByteArray, QByteArray> extractSessionIdAndDpk(QByteArrayView answerData);
// (session id, record bundle) of a get data answer's data; throws without "srs", "ses" or "reb".
std::pair<QByteArray, QByteArray> extractSessionIdAndReb(QByteArrayView answerData);

// The plain data of a record bundle (flags byte, then for flag 01 IV, ciphertext and HMAC) as
// hexadecimal text; inflated when flag 02 is set. Throws on an HMAC mismatch or bad zlib data.
QString decryptSmartTapPayload(QByteArrayView signedData, EVP_PKEY *phonePublicKey,
                               QByteArrayView recordBundle, EVP_PKEY *terminalEphemeralKey,
                               QByteArrayView derSignature);

// The pass value in an NDEF message given as hexadecimal text: the payload of the first record,
// depth first, whose type or ID is "n", without U+0000 characters; nullopt when there is none.
// Throws a range error when a record of the top level runs past the data.
std::optional<QString> getNdefPayload(QStringView hex);

// HMAC-SHA256 of the IV followed by the data.
QByteArray computeHmacSha256(QByteArrayView data, QByteArrayView iv, QByteArrayView key);
QByteArray getUBytesFromEcPublicKey(EVP_PKEY *publicKey);
openssl::EvpPkey getEcPublicKeyFromUBytes(QByteArrayView sec1);
QByteArray generateRandomBytes(int count);

// The collector id (decimal text) as 4 big-endian bytes: its low 32 bits. Throws a format error
// for text that is not a decimal number.
QByteArray collectorIdBytes(const QString &collectorId);

// One record of the NFC Forum external type, without MB and ME; short form up to 255 bytes.
QByteArray createNdefRecord(const QString &type, QByteArrayView payload);
// The records joined, MB set on the first and ME on the last; no records give no bytes.
QByteArray createNdefMessage(const QList<QByteArray> &records);

} // namespace smart_tap
