#pragma once

#include "helper/openssl_handles.h"
#include "wallet/virtual_card.h"

#include <QString>
#include <optional>

namespace virtual_wallet {

// An Android phone holding one Google Wallet pass for a collector. It checks the terminal's
// negotiate signature against the collector's public key, answers with its ephemeral key and a
// session, and answers get data with the record bundle that holds the pass value two NDEF levels
// deep, encrypted and optionally compressed.
class VirtualGoogleWallet : public VirtualCard {
public:
    struct Options {
        QByteArray walletType = "AndroidPay";
        // Empty: the select answer carries no tag C2.
        std::optional<QByteArray> deviceNonce = QByteArray(32, '\x5a');
        bool encrypt = true;
        bool compress = false;
        bool tamperHmac = false;
        // The pass value record is found by its ID "n" rather than by its type "n".
        bool valueById = false;
        // Set: the phone answers negotiate / get data with this status.
        std::optional<quint16> negotiateRefusal;
        std::optional<quint16> getDataRefusal;
        // The negotiate answer lacks its "nrs" record.
        bool omitNrs = false;
    };

    // `collectorKey` holds the collector's public key (owned by the caller, kept alive while
    // the wallet is used).
    VirtualGoogleWallet(EVP_PKEY *collectorKey, quint32 collectorId, QByteArray passValue,
                        Options options);

    QByteArray answer(QByteArrayView command) override;

    // Whether the last negotiate command carried a valid signature of the collector.
    bool signatureVerified() const { return _signatureVerified; }
    // The signed data the phone reconstructed from the last negotiate command.
    const QByteArray &signedData() const { return _signedData; }

private:
    QByteArray negotiate(QByteArrayView message);
    QByteArray getData(QByteArrayView message);
    QByteArray recordBundle();

    EVP_PKEY *_collectorKey;
    quint32 _collectorId;
    QByteArray _passValue;
    Options _options;

    // Session state of the current exchange.
    bool _signatureVerified = false;
    QByteArray _sessionId;
    QByteArray _signedData;
    QByteArray _signature;
    QByteArray _terminalKey; // compressed
    openssl::EvpPkey _phoneKey;
};

} // namespace virtual_wallet
