/*
 * Holds the behaviour every virtual card shares. transmit() logs each command before it can fail
 * or be answered, so a test can still count the commands sent to a pulled card. The static helpers
 * build answer APDUs, and the select answer as nested TLVs that each have a one-byte length.
 */
#include "wallet/virtual_card.h"

#include <stdexcept>

namespace virtual_wallet {

namespace {

QByteArray tlv(QByteArrayView tag, QByteArrayView value) {
    // Values here are short; one length byte suffices.
    return tag.toByteArray() + char(value.size()) + value.toByteArray();
}

} // namespace

QByteArray VirtualCard::transmit(QByteArrayView command) {
    // Logged before the failure check, so commands() also shows the commands that threw.
    _commands.append(command.toByteArray());
    if (_failTransmissions)
        throw std::runtime_error("SCARD_W_REMOVED_CARD");
    return answer(command);
}

int VirtualCard::countCommands(QByteArrayView claIns) const {
    int count = 0;
    for (const QByteArray &command : _commands)
        count += command.startsWith(claIns) ? 1 : 0;
    return count;
}

QByteArray VirtualCard::withStatus(QByteArrayView data, quint16 status) {
    // SW1 is the high byte and SW2 the low one, so status 0x6A82 appends 6A then 82.
    return data.toByteArray() + char(status >> 8) + char(status & 0xFF);
}

QByteArray VirtualCard::selectAnswer(QByteArrayView walletType,
                                     std::optional<QByteArray> deviceNonce) {
    QByteArray proprietary = tlv("\x50", walletType) + tlv("\x9f\x21", QByteArray("\x01\x00", 2));
    if (deviceNonce)
        proprietary += tlv("\xc2", *deviceNonce);
    const QByteArray fci = tlv("\x84", "OSE.VAS.01") + tlv("\xa5", proprietary);
    return withStatus(tlv("\x6f", fci), 0x9000);
}

bool VirtualCard::isSelect(QByteArrayView command) {
    return command.startsWith(QByteArray::fromHex("00a40400"));
}

} // namespace virtual_wallet
