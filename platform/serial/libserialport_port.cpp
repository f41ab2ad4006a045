/*
 * Wraps one opened libserialport port. check() turns any negative libserialport return into a
 * SerialError with the library's last error text. As a result, configure() stops at the first
 * setting the port refuses and leaves the earlier ones applied. read() blocks for at most the
 * timeout and returns the byte count. close() closes only once, and the destructor closes and then
 * frees.
 */
#include "platform/serial/libserialport_port.h"

#include "platform/serial/libserialport_ports.h"
#include "platform/serial/serial_error.h"

#include <libserialport.h>

namespace platform::serial {

namespace {

void check(sp_return result)
{
    // Only negative results are errors; zero and positive results are SP_OK or byte counts.
    if (result < 0)
        throw SerialError(LibSerialPortPorts::lastErrorText());
}

} // namespace

LibSerialPortPort::LibSerialPortPort(sp_port *port)
    : _port(port)
{
}

LibSerialPortPort::~LibSerialPortPort()
{
    close();
    sp_free_port(_port);
}

void LibSerialPortPort::configure(int baudRate, int dataBits, Parity parity, int stopBits)
{
    check(sp_set_baudrate(_port, baudRate));
    check(sp_set_bits(_port, dataBits));
    // Any parity other than None or Odd maps to even parity.
    check(sp_set_parity(_port, parity == Parity::None  ? SP_PARITY_NONE
                               : parity == Parity::Odd ? SP_PARITY_ODD
                                                       : SP_PARITY_EVEN));
    check(sp_set_stopbits(_port, stopBits));
    // Flow control is always switched off, whatever the caller asks for.
    check(sp_set_flowcontrol(_port, SP_FLOWCONTROL_NONE));
}

qsizetype LibSerialPortPort::read(std::span<char> buffer, int timeoutMs)
{
    // sp_blocking_read_next returns as soon as any bytes arrive, or 0 when the timeout passes; a
    // timeout of 0 waits indefinitely.
    const sp_return result = sp_blocking_read_next(_port, buffer.data(), buffer.size(),
                                                   static_cast<unsigned>(timeoutMs));
    check(result);
    return result;
}

QString LibSerialPortPort::name() const
{
    const char *name = sp_get_port_name(_port);
    return name ? QString::fromUtf8(name) : QString();
}

void LibSerialPortPort::close()
{
    // The flag keeps the destructor from closing again a port that close() has already closed.
    if (_open) {
        _open = false;
        sp_close(_port);
    }
}

} // namespace platform::serial
