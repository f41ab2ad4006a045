#pragma once

#include "helper/card_connection.h"

#include <QByteArray>
#include <QByteArrayView>

namespace nfc {

// Sends one command and returns the answer as the reader gave it (data, then SW1 SW2). Never
// fails: a transmission error is logged and gives an empty answer.
QByteArray processApdu(CardConnection &card, QByteArrayView command);

// True when the answer has at least two bytes and ends in 90 00.
bool isSuccess(QByteArrayView answer);

} // namespace nfc
