/*
 * Runs the read loop on one std::thread. The atomic _stop flag, set by close(), is the only state
 * the loop shares with the owner's thread. Reads wait at most 100 ms, so the loop notices _stop
 * within one timeout. It ends on a failure, an end of stream, or a stop.
 */
#include "platform/serial/serial_reader.h"

#include <array>
#include <exception>

namespace platform::serial {

namespace {
constexpr int readTimeoutMs = 100;
}

SerialReader::SerialReader(std::shared_ptr<SerialPort> port, QObject *parent)
    : QObject(parent)
    , _port(std::move(port))
{
}

SerialReader::~SerialReader()
{
    close();
}

void SerialReader::start()
{
    // Calling start() while the thread runs, or after close(), does nothing, so a closed reader
    // cannot be restarted.
    if (!_thread.joinable() && !_stop)
        _thread = std::thread([this] { run(); });
}

void SerialReader::close()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

void SerialReader::run()
{
    std::array<char, 4096> buffer{};
    while (!_stop) {
        qsizetype count = 0;
        try {
            count = _port->read(buffer, readTimeoutMs);
        } catch (const std::exception &error) {
            // A read that fails because the owner is stopping is not reported.
            if (!_stop)
                Q_EMIT failed(QString::fromUtf8(error.what()));
            return;
        }
        // A read that returns after close() emits nothing, not even the bytes it got.
        if (_stop)
            return;
        if (count < 0) {
            Q_EMIT finished();
            return;
        }
        // A count of 0 means the timeout passed with no bytes, and the loop reads again.
        if (count > 0)
            Q_EMIT chunk(QByteArray(buffer.data(), count));
    }
}

} // namespace platform::serial
