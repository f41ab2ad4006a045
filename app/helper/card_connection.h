#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One card or phone held on a reader, connected by the reader manager, which also disconnects it.
// The wallet code only sends commands on it, one at a time, on the event loop.
class CardConnection {
public:
    virtual ~CardConnection() = default;

    // Sends one command APDU and blocks until the answer: response data followed by SW1 SW2, as
    // the reader gave it. Throws a std::exception when the transmission itself fails.
    virtual QByteArray transmit(QByteArrayView command) = 0;
};
