/*
 * Sends APDUs, turning any transmission exception into a logged empty answer, and checks answers
 * for the 90 00 status word.
 */
#include "helper/nfc.h"

#include "helper/wallet_exception.h"

#include <QDebug>

namespace nfc {

QByteArray processApdu(CardConnection &card, QByteArrayView command) {
    try {
        return card.transmit(command);
    } catch (const std::exception &error) {
        qInfo().noquote() << "Error during APDU processing: " + errorText(error);
    } catch (...) {
        qInfo().noquote() << "Error during APDU processing: unknown error";
    }
    return {};
}

// An empty answer from a failed transmit fails here, being under two bytes.
bool isSuccess(QByteArrayView answer) {
    return answer.size() >= 2 && std::uint8_t(answer[answer.size() - 2]) == 0x90 &&
           std::uint8_t(answer[answer.size() - 1]) == 0x00;
}

} // namespace nfc
