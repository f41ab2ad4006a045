#pragma once

#include <QString>

#include <span>

namespace platform::serial {

// One open serial port, read-only in use: the desk never writes to a reader device. Closed when
// the object goes. read() may run on a background thread while the owner's thread asks name()
// and isOpen(); close() must not race a read() (stop the reader first).
class SerialPort
{
public:
    enum class Parity { None, Odd, Even };

    virtual ~SerialPort() = default;

    // Throws SerialError with the library's text.
    virtual void configure(int baudRate, int dataBits, Parity parity, int stopBits) = 0;

    // Waits up to timeoutMs for bytes and returns how many were read into `buffer` (0: none
    // arrived, -1: the stream ended without a failure). Throws SerialError when the port failed
    // (unplugged, hung up).
    virtual qsizetype read(std::span<char> buffer, int timeoutMs) = 0;

    // The name the serial library reports for the open port; may be empty.
    virtual QString name() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

} // namespace platform::serial
