/*
 * Runs the terminal side of a Smart Tap read. handleAndroidPay signs and sends a negotiate command
 * built with a fresh nonce and ephemeral key, takes the phone's key from its answer, sends a get
 * data command under the same session id, then decrypts the returned record bundle and searches
 * the plain data for the pass value. NegotiateCommand carries the signed bytes and signature to
 * decryptSmartTapPayload, where they feed the key derivation. Commands are built as nested NDEF
 * records; answers are unpacked through NdefMessage.
 */
#include "helper/smart_tap.h"

#include "helper/crypto.h"
#include "helper/der.h"
#include "helper/ndef_message.h"
#include "helper/nfc.h"
#include "helper/tlv_parser.h"
#include "helper/wallet_exception.h"

#include <QDebug>

#include <zlib.h>

namespace smart_tap {

namespace {

// The inner message of the answer's `outer` record, with its session id and its `item` payload.
std::pair<QByteArray, QByteArray> extractSessionAnd(QByteArrayView answerData, const char *outer,
                                                    const char *item) {
    // Both messages are kept while their records are read: the records point into them.
    const NdefMessage answer = NdefMessage::fromBytes(answerData);
    // Only records up to the first with ME set are searched, and the match is on the record type,
    // so an answer lacking this outer type throws.
    const NdefRecord *response = answer.find(outer);
    if (!response)
        throw WalletException(QStringLiteral("No %1 record found").arg(outer));
    // Parsed from the outer record's payload, which lives in `answer` until the return.
    const NdefMessage inner = NdefMessage::fromBytes(response->payload);
    const NdefRecord *session = inner.find("ses");
    if (!session)
        throw WalletException("No ses record found");
    // The session payload must hold at least the 8-byte id; any bytes after it are dropped by
    // left(8).
    if (session->payload.size() < 8)
        throw rangeError("Session record of " + QString::number(session->payload.size()) +
                         " bytes has no 8-byte session id");
    const NdefRecord *value = inner.find(item);
    if (!value)
        throw WalletException(QStringLiteral("No %1 record found").arg(item));
    return {session->payload.left(8), value->payload};
}

// A pass value is a short text; a bundle that inflates to more is no pass (and would otherwise
// cost the UI thread seconds and memory without bound).
constexpr qsizetype maxInflatedSize = 64 * 1024;

// The zlib stream inflated; nullopt with *error set when it is malformed, incomplete or inflates
// to more than maxInflatedSize bytes.
std::optional<QByteArray> inflateZlib(QByteArrayView data, QString *error) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        *error = "inflateInit failed";
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    // Each pass of the loop inflates into this 16 KiB chunk and appends what was written.
    char chunk[16384];
    int result = Z_OK;
    // Z_OK means progress, so another pass follows; Z_STREAM_END, Z_BUF_ERROR or an error code
    // such as Z_DATA_ERROR ends the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_OK || result == Z_STREAM_END)
            out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        else if (result == Z_BUF_ERROR)
            break; // input ended before the stream did
        // Checked after each append, so the buffer may exceed the limit by up to one chunk before
        // failing: 65000 bytes plus a full chunk is 81384 and fails.
        if (out.size() > maxInflatedSize) {
            *error = QStringLiteral("inflated data exceeds %1 bytes").arg(maxInflatedSize);
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    // Only a completed stream succeeds; when zlib left no message, the result code is reported.
    // Input after the stream's end is not checked.
    if (result != Z_STREAM_END) {
        *error = stream.msg ? QString::fromLatin1(stream.msg)
                            : QStringLiteral("incomplete zlib stream (code %1)").arg(result);
        inflateEnd(&stream);
        return std::nullopt;
    }
    inflateEnd(&stream);
    return out;
}

} // namespace

std::optional<QString> handleAndroidPay(const WalletContext *context, CardConnection &card,
                                        const QString &deviceNonceHex) {
    if (!context)
        throw WalletException("UI context not available");
    if (context->privateKeyPem.isEmpty() || context->collectorId.isEmpty())
        throw WalletException("SmartTap configuration not loaded");

    // A fresh nonce and ephemeral key per tap: both enter the signed data, and the ephemeral
    // private key later computes the ECDH secret with the phone's key.
    const QByteArray terminalNonce = generateRandomBytes(32);
    const openssl::EvpPkey terminalKey = crypto::generateKey();

    const NegotiateCommand negotiate =
        buildNegotiateSecureChannelApdu(context->collectorId, context->privateKeyPem,
                                        deviceNonceHex, terminalKey.get(), terminalNonce);
    // processApdu does not throw; a failed transmission gives an empty answer, which isSuccess
    // rejects.
    const QByteArray negotiateAnswer = nfc::processApdu(card, negotiate.command);
    if (!nfc::isSuccess(negotiateAnswer))
        return std::nullopt;
    // chopped(2) strips SW1 SW2; only the phone key is kept, and the answer's session id is not
    // compared with the one sent.
    const QByteArray phoneKeyBytes =
        extractSessionIdAndDpk(QByteArrayView(negotiateAnswer).chopped(2)).second;

    const QByteArray dataAnswer =
        nfc::processApdu(card, buildGetDataApdu(context->collectorId, negotiate.sessionId));
    if (!nfc::isSuccess(dataAnswer))
        return std::nullopt;
    const QByteArray recordBundle =
        extractSessionIdAndReb(QByteArrayView(dataAnswer).chopped(2)).second;
    // Decoded outside the try below, so an exception from it reaches the caller rather than
    // becoming nullopt.
    const openssl::EvpPkey phoneKey = getEcPublicKeyFromUBytes(phoneKeyBytes);

    // Failures in decryption and payload search are logged and become nullopt.
    try {
        const QString plain =
            decryptSmartTapPayload(negotiate.signedData, phoneKey.get(), recordBundle,
                                   terminalKey.get(), negotiate.signature);
        return getNdefPayload(plain);
    } catch (const std::exception &error) {
        qInfo().noquote() << "Error in decryptSmartTapPayload: " + errorText(error);
    }
    return std::nullopt;
}

NegotiateCommand buildNegotiateSecureChannelApdu(const QString &collectorId,
                                                 const QString &accountPem,
                                                 const QString &deviceNonceHex,
                                                 EVP_PKEY *terminalEphemeralKey,
                                                 QByteArrayView terminalNonce) {
    const QByteArray deviceNonce = hexToByteArray(deviceNonceHex);
    const openssl::EvpPkey accountKey = der::ecPrivateKeyFromPem(accountPem);
    NegotiateCommand result;
    result.sessionId = generateRandomBytes(8);

    const QByteArray collector = collectorIdBytes(collectorId);
    const QByteArray terminalPublic = getUBytesFromEcPublicKey(terminalEphemeralKey);
    // These bytes, in this order, are signed here and later, followed by the signature, form the
    // key derivation input; changing either side alone makes the HMAC check fail.
    result.signedData = terminalNonce.toByteArray() + deviceNonce + collector + terminalPublic;
    result.signature = crypto::ecdsaSignSha256(accountKey.get(), result.signedData);

    const QByteArray signature = createNdefRecord("sig", '\x04' + result.signature);
    const QByteArray collectorRecord = createNdefRecord("cld", '\x04' + collector);
    // The cpr payload: terminal nonce, a 01 byte, the terminal public key, the bytes 00000001 and
    // a nested message of the sig and cld records.
    const QByteArray cryptoParams =
        createNdefRecord("cpr", terminalNonce.toByteArray() + '\x01' + terminalPublic +
                                    QByteArray::fromHex("00000001") +
                                    createNdefMessage({signature, collectorRecord}));
    const QByteArray session =
        createNdefRecord("ses", result.sessionId + QByteArray::fromHex("0101"));
    const QByteArray negotiate = createNdefRecord(
        "ngr", QByteArray::fromHex("0001") + createNdefMessage({session, cryptoParams}));

    const QByteArray message = createNdefMessage({negotiate});
    // The APDU is header 90 53 00 00, a one-byte Lc holding the message size, the message and a 00
    // Le, so the message must stay under 256 bytes.
    result.command = QByteArray::fromHex("90530000") + char(message.size()) + message + '\0';
    return result;
}

QByteArray buildGetDataApdu(const QString &collectorId, QByteArrayView sessionId) {
    // Same session id as the negotiate command, followed by 0201 where that command had 0101.
    const QByteArray session =
        createNdefRecord("ses", sessionId.toByteArray() + QByteArray::fromHex("0201"));
    const QByteArray merchant = createNdefRecord(
        "mer",
        createNdefMessage({createNdefRecord("cld", '\x04' + collectorIdBytes(collectorId))}));
    const QByteArray serviceList =
        createNdefRecord("slr", createNdefMessage({createNdefRecord("str", QByteArray(1, '\0'))}));
    const QByteArray capabilities = createNdefRecord("pcr", QByteArray::fromHex("4100000004"));
    // Two fixed bytes, then the nested ses, mer, slr and pcr records in that order; the APDU below
    // uses header 90 50 00 00 with the same Lc and Le layout.
    const QByteArray request = createNdefRecord(
        "srq", QByteArray::fromHex("0001") +
                   createNdefMessage({session, merchant, serviceList, capabilities}));

    const QByteArray message = createNdefMessage({request});
    return QByteArray::fromHex("90500000") + char(message.size()) + message + '\0';
}

std::pair<QByteArray, QByteArray> extractSessionIdAndDpk(QByteArrayView answerData) {
    return extractSessionAnd(answerData, "nrs", "dpk");
}

std::pair<QByteArray, QByteArray> extractSessionIdAndReb(QByteArrayView answerData) {
    return extractSessionAnd(answerData, "srs", "reb");
}

QString decryptSmartTapPayload(QByteArrayView signedData, EVP_PKEY *phonePublicKey,
                               QByteArrayView recordBundle, EVP_PKEY *terminalEphemeralKey,
                               QByteArrayView derSignature) {
    // The first byte holds the flags, 01 encrypted and 02 compressed; with both set, the data is
    // decrypted first, then inflated.
    if (recordBundle.isEmpty())
        throw rangeError("Empty record bundle");
    const auto flags = std::uint8_t(recordBundle[0]);
    // Without the encryption flag the rest of the bundle is the (possibly compressed) message.
    QByteArray data = recordBundle.sliced(1).toByteArray();

    if (flags & 0x01) {
        // Needs a 12-byte IV and a 32-byte MAC; the ciphertext may be empty. A 61-byte bundle
        // leaves 60 after the flags: IV 12, ciphertext 16, MAC 32.
        if (data.size() < 12 + 32)
            throw rangeError("Encrypted record bundle of " + QString::number(data.size()) +
                             " bytes is too short");
        const QByteArrayView iv = QByteArrayView(data).first(12);
        const QByteArrayView cipher = QByteArrayView(data).sliced(12, data.size() - 12 - 32);
        const QByteArrayView mac = QByteArrayView(data).last(32);

        // X coordinate of ECDH between the terminal's ephemeral private key and the phone key from
        // the dpk record.
        const QByteArray shared = crypto::ecdhSharedX(terminalEphemeralKey, phonePublicKey);
        // 48 bytes from the secret, the phone's compressed key and the signed data followed by the
        // DER signature: the first 16 are the AES key, the last 32 the HMAC key.
        const QByteArray keys =
            crypto::hkdfSha256(shared, getUBytesFromEcPublicKey(phonePublicKey),
                               signedData.toByteArray() + derSignature.toByteArray(), 48);
        // The MAC covers the IV, then the ciphertext, and is compared in constant time before any
        // decryption.
        const QByteArray computed = computeHmacSha256(cipher, iv, QByteArrayView(keys).sliced(16));
        if (!crypto::constantTimeEquals(computed, mac))
            throw WalletException("HMAC mismatch:\n expected=" + toHexString(mac) +
                                  "\n computed=" + toHexString(computed));
        // The 16-byte counter block is the 12-byte IV followed by four zero bytes.
        data = crypto::aes128Ctr(QByteArrayView(keys).first(16),
                                 iv.toByteArray() + QByteArray(4, '\0'), cipher);
    }
    if (flags & 0x02) {
        QString error;
        std::optional<QByteArray> inflated = inflateZlib(data, &error);
        if (!inflated) {
            qInfo().noquote() << "decryptSmartTapPayload: Failed to decompress data: " + error;
            throw WalletException("Failed to decompress data: " + error);
        }
        data = std::move(*inflated);
    }
    return toHexString(data);
}

QByteArray computeHmacSha256(QByteArrayView data, QByteArrayView iv, QByteArrayView key) {
    return crypto::hmacSha256(key, iv.toByteArray() + data.toByteArray());
}

QByteArray getUBytesFromEcPublicKey(EVP_PKEY *publicKey) {
    return crypto::compressedPublicKey(publicKey);
}

openssl::EvpPkey getEcPublicKeyFromUBytes(QByteArrayView sec1) {
    return crypto::publicKeyFromPoint(sec1);
}

QByteArray generateRandomBytes(int count) {
    return crypto::randomBytes(count);
}

QByteArray collectorIdBytes(const QString &collectorId) {
    bool ok = false;
    const qlonglong value = collectorId.toLongLong(&ok, 10);
    if (!ok)
        throw formatError("Collector id is not a number: " + collectorId);
    // The low 32 bits in two's complement: "12345" is 0x3039 and gives 00 00 30 39, while "-1"
    // gives ff ff ff ff.
    const auto low = quint32(quint64(value));
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(low >> (24 - 8 * i));
    return out;
}

} // namespace smart_tap
