#include "helper/vas.h"

#include "helper/crypto.h"
#include "helper/der.h"
#include "helper/nfc.h"
#include "helper/tlv_parser.h"
#include "helper/wallet_exception.h"

#include "kivora_build_config.h"

#include <QStringDecoder>

namespace vas {

namespace {

QByteArray dataObject(QByteArrayView tag, QByteArrayView value) {
    return tag.toByteArray() + char(value.size()) + value.toByteArray();
}

QString fallbackPassTypeIdentifier() {
    return QString::fromStdString(kivora::config::fallback_pass_type_id.value());
}

// Strict UTF-8: a malformed sequence fails the attempt. A leading byte order mark is kept.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The decryption attempts for one message and one private key: the two candidate phone keys
// (prefix 02, then 03) and their ECDH secrets are computed on first use and kept, so further
// pass type identifiers cost only the key derivation and one GCM decryption per prefix.
class VasAttempts {
public:
    // Throws when the message is too short for its slices.
    VasAttempts(QByteArrayView message, openssl::EvpPkey privateKey)
        : _privateKey(std::move(privateKey)) {
        if (message.size() < 36 + 16)
            throw WalletException("VAS message too short: " + QString::number(message.size()) +
                                  " bytes");
        _ephemeralX = message.sliced(4, 32);
        _cipherWithTag = message.sliced(36);
    }

    // The payload, or nullopt when neither prefix decrypts for this identifier.
    std::optional<QString> decrypt(const QString &passTypeIdentifier) {
        const QByteArray sharedInfo = generateSharedInfo(passTypeIdentifier);
        for (int i = 0; i < 2; ++i) {
            try {
                const std::optional<QByteArray> &secret = sharedSecret(i);
                if (!secret)
                    continue;
                const QByteArray plain =
                    decryptAesGcm(deriveKey(*secret, sharedInfo), _cipherWithTag);
                if (plain.size() < 4)
                    continue;
                // Bytes 0 to 3 are the phone's timestamp, which is not checked.
                if (std::optional<QString> payload =
                        decodeUtf8Strictly(QByteArrayView(plain).sliced(4)))
                    return payload;
            } catch (const std::exception &) {
                // The other prefix may be the phone's point.
            }
        }
        return std::nullopt;
    }

private:
    // The ECDH secret with the phone key of prefix 02 (index 0) or 03 (index 1); nullopt when
    // that point does not decode.
    const std::optional<QByteArray> &sharedSecret(int index) {
        if (!_computed[index]) {
            _computed[index] = true;
            try {
                const char prefix = index == 0 ? '\x02' : '\x03';
                const openssl::EvpPkey phoneKey =
                    loadPublicKeyFromDer(hexStringToBytes() + prefix + _ephemeralX.toByteArray());
                _secrets[index] = computeSharedSecret(_privateKey.get(), phoneKey.get());
            } catch (const std::exception &) {
                _secrets[index].reset();
            }
        }
        return _secrets[index];
    }

    openssl::EvpPkey _privateKey;
    QByteArrayView _ephemeralX;
    QByteArrayView _cipherWithTag;
    bool _computed[2] = {false, false};
    std::optional<QByteArray> _secrets[2];
};

} // namespace

QByteArray buildGetVasDataCommand() {
    // A data object length is one byte here; a URL setting longer than 127 bytes is cut so the
    // command stays well-formed.
    const QByteArray url = QByteArray::fromStdString(kivora::config::vas_url.value()).left(127);
    const QByteArray passTypeHash = crypto::sha256(fallbackPassTypeIdentifier().toUtf8());
    QByteArray data;
    data += dataObject("\x9f\x22", QByteArray::fromHex("0100"));
    data += dataObject("\x9f\x25", passTypeHash);
    data += dataObject("\x9f\x26", QByteArray::fromHex("00800002"));
    data += dataObject("\x9f\x2b", QByteArray::fromHex("0100000000"));
    data += dataObject("\x9f\x29", url);
    return QByteArray::fromHex("80ca0101") + char(data.size()) + data + '\0';
}

std::optional<QString> handleApplePay(const WalletContext *context, CardConnection &card) {
    if (!context)
        throw WalletException("UI context not available");

    const QByteArray answer = nfc::processApdu(card, buildGetVasDataCommand());
    if (!nfc::isSuccess(answer))
        return std::nullopt;
    const QByteArrayView data = QByteArrayView(answer).chopped(2);
    if (data.size() < 8)
        throw rangeError("VAS answer of " + QString::number(data.size()) + " bytes has no message");
    const QByteArrayView message = data.sliced(8);

    if (!context->privateKeyPem.isEmpty() && !context->effectiveUserId.isEmpty()) {
        try {
            // The key and the two ECDH secrets do not depend on the identifier: one load and at
            // most two ECDH computations serve every template's attempt.
            VasAttempts attempts(message, loadPrivateKeyFromPem(context->privateKeyPem));
            const auto templates = context->templates.mid(0, maxTemplateAttempts);
            for (const QVariantMap &templ : templates) {
                const QString identifier =
                    "pass." + context->effectiveUserId + "." + templ.value("id").toString();
                if (std::optional<QString> payload = attempts.decrypt(identifier))
                    return payload;
                // Another template's pass may be on the phone: try the next identifier.
            }
        } catch (const std::exception &) {
            // An unreadable account key or a short message: only the fallback remains.
        }
    }

    try {
        return decryptVasData(message, fallbackPassTypeIdentifier()).payload;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

DecryptedData decryptVasData(QByteArrayView message, const QString &passTypeIdentifier,
                             const std::optional<QString> &accountPem) {
    VasAttempts attempts(
        message,
        loadPrivateKeyFromPem(
            accountPem ? *accountPem
                       : QString::fromStdString(kivora::config::fallback_wallet_key.value())));
    if (std::optional<QString> payload = attempts.decrypt(passTypeIdentifier))
        return DecryptedData{*payload};
    throw WalletException("Could not decrypt data");
}

openssl::EvpPkey loadPrivateKeyFromPem(QStringView pem) {
    return der::ecPrivateKeyFromPem(pem);
}

openssl::EvpPkey loadPublicKeyFromDer(QByteArrayView derBytes) {
    const QList<der::Item> elements = der::sequenceElements(derBytes);
    if (elements.isEmpty() || elements.last().tag != 0x03 || elements.last().content.isEmpty())
        throw formatError("Public key has no BIT STRING");
    // The first content byte of a BIT STRING counts its unused bits.
    const QByteArrayView point = elements.last().content.sliced(1);
    if (point.size() != 33)
        throw formatError("Invalid public key length: " + QString::number(point.size()));
    return crypto::publicKeyFromPoint(point);
}

QByteArray computeSharedSecret(EVP_PKEY *privateKey, EVP_PKEY *publicKey) {
    return crypto::ecdhSharedX(privateKey, publicKey);
}

QByteArray generateSharedInfo(const QString &passTypeIdentifier) {
    return QByteArray("\x0d") + "id-aes256-GCM" + "ApplePay encrypted VAS data" +
           crypto::sha256(passTypeIdentifier.toUtf8());
}

QByteArray deriveKey(QByteArrayView sharedSecret, QByteArrayView sharedInfo) {
    return crypto::sha256(sharedSecret.toByteArray() + QByteArray::fromHex("00000001") +
                          sharedInfo.toByteArray());
}

QByteArray decryptAesGcm(QByteArrayView key, QByteArrayView cipherWithTag) {
    if (cipherWithTag.size() < 16)
        throw WalletException("AES-GCM data shorter than its tag");
    const QByteArrayView cipher = cipherWithTag.chopped(16);
    const QByteArray iv(16, '\0');
    QByteArray plain;
    if (!crypto::aes256GcmDecrypt(key, iv, cipher, cipherWithTag.last(16), &plain))
        throw WalletException("AES-GCM tag mismatch");
    const qsizetype padded = (plain.size() + 15) / 16 * 16;
    plain.append(QByteArray(padded - plain.size(), '\0'));
    return plain;
}

QByteArray hexStringToBytes() {
    return hexToByteArray(u"3039301306072a8648ce3d020106082a8648ce3d030107032200");
}

} // namespace vas
