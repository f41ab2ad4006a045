/*
 * Serves a card to the vpcd driver over TCP from a thread of its own. insert() and remove() both
 * go through stopThread(), which shuts the socket down under the mutex so a blocked recv returns,
 * then joins the thread. run() reconnects every 50 ms until stopped, unless serve() reports the
 * card pulled, after which it waits only for the stop. _socket and _stop are guarded by _mutex,
 * while the atomics are read from the test thread.
 */
#include "vpcd/vpcd_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>

namespace vpcd {

namespace {

// recv may return fewer bytes than asked, so this loops; it fails on end of stream (0) or on an
// error.
bool readExactly(int socket, char *into, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(socket, into, size, 0);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool writeMessage(int socket, const QByteArray &message)
{
    // Frames as a 2-byte big-endian length, then the data: a 5-byte ATR goes out as 00 05 followed
    // by its bytes.
    QByteArray framed;
    framed.append(char((message.size() >> 8) & 0xff));
    framed.append(char(message.size() & 0xff));
    framed.append(message);
    const char *at = framed.constData();
    size_t left = static_cast<size_t>(framed.size());
    while (left > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t sent = ::send(socket, at, left, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Frames are small, so Nagle's delay is turned off to send each one at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

VpcdBridge::VpcdBridge(quint16 port)
    : _port(port)
{
}

VpcdBridge::~VpcdBridge()
{
    stopThread();
}

QByteArray VpcdBridge::defaultAtr()
{
    return QByteArray::fromHex("3b80800101");
}

void VpcdBridge::insert(std::shared_ptr<virtual_wallet::VirtualCard> card)
{
    stopThread();
    _commands = 0;
    _removeAt = 0;
    {
        std::lock_guard lock(_mutex);
        _stop = false;
    }
    _thread = std::thread([this, card] { run(card); });
}

void VpcdBridge::remove()
{
    stopThread();
}

void VpcdBridge::removeAtCommand(int n)
{
    // Counts from the commands already answered: after 3 commands, n = 2 gives 5, so the fifth
    // command is dropped and the card pulled; n = 1 takes the next one.
    _removeAt = _commands + n;
}

void VpcdBridge::stopThread()
{
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        if (_socket >= 0)
            ::shutdown(_socket, SHUT_RDWR);
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    _connected = false;
}

void VpcdBridge::run(std::shared_ptr<virtual_wallet::VirtualCard> card)
{
    for (;;) {
        const int fd = connectTo(_port);
        {
            std::unique_lock lock(_mutex);
            if (_stop) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            _socket = fd;
        }
        bool removed = false;
        if (fd >= 0) {
            _connected = true;
            removed = serve(fd, *card);
            _connected = false;
            std::lock_guard lock(_mutex);
            _socket = -1;
            ::close(fd);
        }
        std::unique_lock lock(_mutex);
        // A card pulled on purpose stays away until stopThread(); a refused or lost connection is
        // retried after 50 ms.
        if (removed)
            _wake.wait(lock, [this] { return _stop; });
        else
            _wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return _stop; });
        if (_stop)
            return;
    }
}

// Answers requests until the connection ends; true when the card was pulled away on purpose.
bool VpcdBridge::serve(int socket, virtual_wallet::VirtualCard &card)
{
    for (;;) {
        unsigned char header[2];
        if (!readExactly(socket, reinterpret_cast<char *>(header), 2))
            return false;
        const size_t length = (size_t(header[0]) << 8) | header[1];
        QByteArray message(static_cast<qsizetype>(length), '\0');
        if (!readExactly(socket, message.data(), length))
            return false;
        if (length == 0)
            continue;
        // Control requests: only 4 (ATR) gets a reply; power off, power on and reset are left
        // unanswered and are not counted as commands.
        if (length == 1) {
            if (message[0] == 4 && !writeMessage(socket, defaultAtr()))
                return false;
            continue;
        }
        const int number = ++_commands;
        if (_removeAt > 0 && number >= _removeAt)
            return true;
        QByteArray answer;
        // A card that throws is treated like one pulled away: the connection closes without an
        // answer.
        try {
            answer = card.transmit(message);
        } catch (const std::exception &) {
            return true;
        }
        if (!writeMessage(socket, answer))
            return false;
    }
}

} // namespace vpcd
