#pragma once

#include "platform/serial/serial_port.h"

struct sp_port;

namespace platform::serial {

// A libserialport port opened read-write; owns the sp_port and closes and frees it.
class LibSerialPortPort : public SerialPort
{
public:
    // Takes ownership of an opened port.
    explicit LibSerialPortPort(sp_port *port);
    ~LibSerialPortPort() override;
    LibSerialPortPort(const LibSerialPortPort &) = delete;
    LibSerialPortPort &operator=(const LibSerialPortPort &) = delete;

    void configure(int baudRate, int dataBits, Parity parity, int stopBits) override;
    qsizetype read(std::span<char> buffer, int timeoutMs) override;
    QString name() const override;
    bool isOpen() const override { return _open; }
    void close() override;

private:
    sp_port *_port;
    bool _open = true;
};

} // namespace platform::serial
