/*
 * Builds a pseudo-terminal pair for tests. The constructor opens the master side, makes it
 * non-blocking and records the slave's path. send() and written() act on the master, and open()
 * hands the slave out as a PtyPort. PtyPort waits with poll(), so a timeout returns 0 bytes, and
 * it turns read failures and a zero-byte read into SerialError. Once the master has failed to open
 * or has been unplugged, send() and written() do nothing and open() returns null.
 */
#include "pty_device.h"

#include "platform/serial/serial_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

class PtyPort : public platform::serial::SerialPort
{
public:
    PtyPort(int fd, QString name)
        : _fd(fd)
        , _name(std::move(name))
    {
    }
    ~PtyPort() override { close(); }

    void configure(int baudRate, int dataBits, Parity parity, int stopBits) override
    {
        termios settings{};
        if (::tcgetattr(_fd, &settings) != 0)
            throw platform::serial::SerialError(lastError());
        ::cfmakeraw(&settings);
        // Only 115200 baud, 8 data bits, no parity and 1 stop bit are accepted. Any other
        // combination throws before tcsetattr, so the terminal keeps its earlier settings.
        if (baudRate != 115200 || dataBits != 8 || parity != Parity::None || stopBits != 1)
            throw platform::serial::SerialError("unexpected line settings");
        ::cfsetspeed(&settings, B115200);
        if (::tcsetattr(_fd, TCSANOW, &settings) != 0)
            throw platform::serial::SerialError(lastError());
        // Set only after tcsetattr succeeds, so a test can check that configure ran all the way
        // through.
        configured = true;
    }

    qsizetype read(std::span<char> buffer, int timeoutMs) override
    {
        pollfd request{_fd, POLLIN, 0};
        const int ready = ::poll(&request, 1, timeoutMs);
        if (ready < 0)
            throw platform::serial::SerialError(lastError());
        // A poll timeout returns 0, which tells the caller that nothing has arrived yet; errors
        // throw instead.
        if (ready == 0)
            return 0;
        const ssize_t got = ::read(_fd, buffer.data(), buffer.size());
        if (got < 0)
            throw platform::serial::SerialError(lastError());
        // poll reported the descriptor readable but no bytes came, so the other end has gone; this
        // is reported as a hang-up instead of an empty read.
        if (got == 0)
            throw platform::serial::SerialError("hung up");
        return got;
    }

    QString name() const override { return _name; }
    bool isOpen() const override { return _fd >= 0; }
    void close() override
    {
        if (_fd >= 0)
            ::close(_fd);
        // Resetting to -1 makes a second close(), and the destructor after close(), do nothing.
        _fd = -1;
    }

    bool configured = false;

private:
    int _fd;
    QString _name;
};

} // namespace

PtyDevice::PtyDevice()
{
    _master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (_master < 0)
        return;
    // On failure the master is closed and left at -1, so isValid() is false and open() returns
    // null.
    if (::grantpt(_master) != 0 || ::unlockpt(_master) != 0) {
        ::close(_master);
        _master = -1;
        return;
    }
    // The master is switched to non-blocking after the path is read, so written() can drain it
    // without waiting.
    _path = QString::fromLocal8Bit(::ptsname(_master));
    ::fcntl(_master, F_SETFL, ::fcntl(_master, F_GETFL) | O_NONBLOCK);
}

PtyDevice::~PtyDevice()
{
    unplug();
}

void PtyDevice::send(const QByteArray &bytes)
{
    // The write's result is discarded; the negation only keeps the unused-result warning quiet.
    if (_master >= 0)
        (void)!::write(_master, bytes.constData(), size_t(bytes.size()));
}

QByteArray PtyDevice::written()
{
    QByteArray all;
    char buffer[256];
    ssize_t got;
    // The loop stops at the first read that returns 0 or -1. On the non-blocking master this
    // happens once the pending bytes are used up, so the call never waits.
    while (_master >= 0 && (got = ::read(_master, buffer, sizeof buffer)) > 0)
        all.append(buffer, got);
    return all;
}

void PtyDevice::unplug()
{
    if (_master >= 0)
        ::close(_master);
    _master = -1;
}

std::unique_ptr<platform::serial::SerialPort> PtyDevice::open()
{
    if (_master < 0)
        return nullptr;
    // O_NOCTTY keeps the slave from becoming the process's controlling terminal. Each call opens a
    // new descriptor, which the returned port closes.
    const int fd = ::open(_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PtyPort>(fd, _path);
}
