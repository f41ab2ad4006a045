#pragma once

#include "platform/serial/serial_port.h"
#include "platform/serial/serial_port_description.h"

#include <QStringList>

#include <memory>

namespace platform::serial {

// The system's serial ports: the listing, the descriptions read without opening, and opening
// for reading and writing. An interface so that tests can present a pseudo-terminal as a device.
class SerialPorts
{
public:
    virtual ~SerialPorts() = default;

    // Port names in the library's order; empty when listing fails.
    virtual QStringList listPorts() = 0;
    // Throws SerialError when the port cannot be described.
    virtual SerialPortDescription describe(const QString &portName) = 0;
    // Opens read-write; throws SerialError with the library's last error text.
    virtual std::unique_ptr<SerialPort> open(const QString &portName) = 0;

    // Over libserialport.
    static std::shared_ptr<SerialPorts> system();
};

} // namespace platform::serial
