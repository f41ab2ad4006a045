#pragma once

#include "helper/openssl_handles.h"
#include "wallet/virtual_card.h"

#include <QString>
#include <optional>

namespace virtual_wallet {

// An iPhone holding one Apple Wallet pass: it answers the applet select as "ApplePay" and
// GET VAS DATA with the pass value encrypted for the merchant key and pass type identifier.
class VirtualAppleWallet : public VirtualCard {
public:
    enum class Parity { Any, Even, Odd };

    struct Options {
        // The wallet type reported in tag 50 (as ASCII).
        QByteArray walletType = "ApplePay";
        // Set: the phone refuses GET VAS DATA with this status (a locked phone: 6287, 6A83).
        std::optional<quint16> refusal;
        // The Y parity of the phone's ephemeral key, which the terminal has to guess.
        Parity parity = Parity::Any;
        // Seconds since 1 January 2001 written before the payload.
        quint32 timestamp = 0x2a000000;
    };

    // `merchantKey` is the key whose public part the pass encrypts for (owned by the caller,
    // which keeps it alive while the wallet is used).
    VirtualAppleWallet(EVP_PKEY *merchantKey, QString passTypeIdentifier, QByteArray payload,
                       Options options);
    VirtualAppleWallet(EVP_PKEY *merchantKey, QString passTypeIdentifier, QByteArray payload)
        : VirtualAppleWallet(merchantKey, std::move(passTypeIdentifier), std::move(payload),
                             Options()) {}

    QByteArray answer(QByteArrayView command) override;

    // The VAS message: key id, the ephemeral key's X, AES-256-GCM ciphertext and tag.
    static QByteArray encryptMessage(EVP_PKEY *merchantKey, const QString &passTypeIdentifier,
                                     QByteArrayView plain, Parity parity);

private:
    EVP_PKEY *_merchantKey;
    QString _passTypeIdentifier;
    QByteArray _payload;
    Options _options;
};

} // namespace virtual_wallet
