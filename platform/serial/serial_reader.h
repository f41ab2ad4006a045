#pragma once

#include "platform/serial/serial_port.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace platform::serial {

// Reads a port on a background thread and delivers what arrives as signals on the thread that
// owns this object (queued): each chunk as the port gave it, then at most one of failed() (the
// port failed; the text is the library's) or finished() (the port ended its stream). Nothing is
// emitted after close(). The port is shared with the owner, who closes it after this reader.
class SerialReader : public QObject
{
    Q_OBJECT
public:
    explicit SerialReader(std::shared_ptr<SerialPort> port, QObject *parent = nullptr);
    // Closes (joins the thread).
    ~SerialReader() override;

    void start();
    // Stops reading; returns once the thread has ended (within one read timeout, 100 ms).
    void close();

Q_SIGNALS:
    void chunk(QByteArray bytes);
    void failed(QString error);
    void finished();

private:
    void run();

    std::shared_ptr<SerialPort> _port;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace platform::serial
