#pragma once

#include "platform/serial/serial_ports.h"

namespace platform::serial {

// SerialPorts over libserialport.
class LibSerialPortPorts : public SerialPorts
{
public:
    QStringList listPorts() override;
    SerialPortDescription describe(const QString &portName) override;
    std::unique_ptr<SerialPort> open(const QString &portName) override;

    // libserialport's text for its last error.
    static QString lastErrorText();
};

} // namespace platform::serial
