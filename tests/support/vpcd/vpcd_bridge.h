#pragma once

#include "wallet/virtual_card.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vpcd {

// Holds a virtual card on the vsmartcard virtual reader: it connects to the reader driver's TCP
// port on 127.0.0.1 as the "virtual card" client and answers the driver's requests on its own
// thread. The driver's protocol: every message is a 2-byte big-endian length and that many
// bytes; a 1-byte message is a control request (0 power off, 1 power on, 2 reset, 4 ATR, of
// which only the ATR is answered, with the ATR); any longer message is a command APDU, answered
// with the response APDU. A card counts as present while the connection is open, so closing it
// is pulling the card away. When the driver goes away (pcscd stopped), the bridge keeps trying
// to connect again while a card is inserted.
class VpcdBridge
{
public:
    // `port` is the driver's port of the reader slot to serve.
    explicit VpcdBridge(quint16 port);
    ~VpcdBridge();
    VpcdBridge(const VpcdBridge &) = delete;
    VpcdBridge &operator=(const VpcdBridge &) = delete;

    // Puts `card` on the reader (replacing any card). The card's answer() runs on the bridge's
    // thread; the caller must not use the card meanwhile except through commandCount().
    void insert(std::shared_ptr<virtual_wallet::VirtualCard> card);
    // Takes the card away; returns once the connection is closed.
    void remove();
    // Takes the card away when the `n`-th command from now arrives, without answering it.
    void removeAtCommand(int n);

    // Command APDUs answered since the last insert().
    int commandCount() const { return _commands; }
    // Whether the driver is connected to the current card.
    bool isConnected() const { return _connected; }

    // The ATR of a contactless card offering T=0 and T=1 with no historical bytes.
    static QByteArray defaultAtr();

private:
    void run(std::shared_ptr<virtual_wallet::VirtualCard> card);
    void stopThread();
    bool serve(int socket, virtual_wallet::VirtualCard &card);

    quint16 _port;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    int _socket = -1;
    bool _stop = false;
    std::atomic<int> _commands{0};
    std::atomic<int> _removeAt{0};
    std::atomic<bool> _connected{false};
};

} // namespace vpcd
