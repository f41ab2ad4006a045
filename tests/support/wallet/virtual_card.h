#pragma once

#include "helper/card_connection.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace virtual_wallet {

// A card or phone on the reader as a pure function of command APDU to answer APDU, with a log
// of the commands it received. A reader adapter (such as a vpcd bridge) only needs answer().
class VirtualCard : public CardConnection {
public:
    // The answer to one command: response data followed by SW1 SW2.
    virtual QByteArray answer(QByteArrayView command) = 0;

    // Logs the command, then throws when a transmission failure was asked for, else answers.
    QByteArray transmit(QByteArrayView command) override;

    const QList<QByteArray> &commands() const { return _commands; }
    // The received commands whose first two bytes (CLA INS) are `claIns`, e.g. "\x90\x50".
    int countCommands(QByteArrayView claIns) const;

    // From now on every transmission fails (the card was pulled away).
    void failTransmissions(bool fail) { _failTransmissions = fail; }

    static QByteArray withStatus(QByteArrayView data, quint16 status);
    // The applet's select answer: FCI template with the applet name, the wallet type (tag 50)
    // and, when given, the device nonce (tag C2).
    static QByteArray selectAnswer(QByteArrayView walletType,
                                   std::optional<QByteArray> deviceNonce = std::nullopt);
    static bool isSelect(QByteArrayView command);

private:
    QList<QByteArray> _commands;
    bool _failTransmissions = false;
};

} // namespace virtual_wallet
