#pragma once

#include "platform/pcsc/pcsc_context.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <winscard.h>

namespace platform::pcsc {

// One connection to a reader (and to the card on it, unless direct), disconnected when the
// object goes with the disposition chosen at connect. Every call throws PcscError on failure.
// The context must outlive the connection. One thread at a time.
class PcscCard
{
public:
    enum class Share { Exclusive, Direct };
    enum class Disposition { Leave, Reset };

    // Exclusive connections ask for T0 or T1 and are reset when dropped; direct connections ask
    // for no protocol, so they work without a card, and leave the card when dropped.
    static PcscCard connect(const PcscContext &context, const QString &reader, Share share);

    PcscCard(PcscCard &&other) noexcept;
    PcscCard &operator=(PcscCard &&) = delete;
    PcscCard(const PcscCard &) = delete;
    PcscCard &operator=(const PcscCard &) = delete;
    ~PcscCard();

    // One command APDU; the answer is response data followed by SW1 SW2.
    QByteArray transmit(QByteArrayView command) const;

    // A reader control command with an explicit control code.
    QByteArray control(quint32 code, QByteArrayView command) const;

    // A reader escape command (see escape_commands.h), sent with the code the platform's driver
    // expects for them.
    QByteArray escape(QByteArrayView command);

    // A failed disconnect leaves the connection open, so that a later one can try again.
    void disconnect(Disposition disposition);

    bool isConnected() const { return _connected; }
    DWORD activeProtocol() const { return _protocol; }

private:
    PcscCard() = default;
    quint32 escapeControlCode();

    SCARDHANDLE _handle = 0;
    DWORD _protocol = 0;
    Disposition _dropDisposition = Disposition::Leave;
    bool _connected = false;
    quint32 _escapeCode = 0;
};

} // namespace platform::pcsc
