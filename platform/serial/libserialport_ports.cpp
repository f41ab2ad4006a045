/*
 * Implements system port access over libserialport. Each lookup goes through sp_get_port_by_name,
 * which allocates a port struct that must be freed. describe() frees it through PortGuard on every
 * exit, including the throw. open() frees it only when opening fails and otherwise hands it to
 * LibSerialPortPort. listPorts() gives an empty list instead of throwing, while describe() and
 * open() throw SerialError with the library's text.
 */
#include "platform/serial/libserialport_ports.h"

#include "platform/serial/libserialport_port.h"
#include "platform/serial/serial_error.h"

#include <libserialport.h>

namespace platform::serial {

namespace {

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Frees a port description or list when the scope ends.
struct PortGuard
{
    sp_port *port = nullptr;
    // The destructor runs on every exit from describe(), the throw included.
    ~PortGuard() { sp_free_port(port); }
};

} // namespace

QString LibSerialPortPorts::lastErrorText()
{
    // The message is copied into a QString before the library's buffer is freed.
    char *message = sp_last_error_message();
    QString result = text(message);
    sp_free_error_message(message);
    return result;
}

QStringList LibSerialPortPorts::listPorts()
{
    sp_port **ports = nullptr;
    QStringList names;
    if (sp_list_ports(&ports) != SP_OK)
        return names;
    // The library's list ends at a null entry.
    for (sp_port **port = ports; *port; ++port)
        names.append(text(sp_get_port_name(*port)));
    // The whole list is freed once the names have been copied out.
    sp_free_port_list(ports);
    return names;
}

SerialPortDescription LibSerialPortPorts::describe(const QString &portName)
{
    PortGuard guard;
    if (sp_get_port_by_name(portName.toUtf8().constData(), &guard.port) != SP_OK)
        throw SerialError(lastErrorText());
    SerialPortDescription description;
    description.portName = portName;
    description.description = text(sp_get_port_description(guard.port));
    // The USB fields are read only for USB transport; other ports keep empty texts and ids of 0.
    if (sp_get_port_transport(guard.port) == SP_TRANSPORT_USB) {
        description.usbProduct = text(sp_get_port_usb_product(guard.port));
        description.usbManufacturer = text(sp_get_port_usb_manufacturer(guard.port));
        description.usbSerialNumber = text(sp_get_port_usb_serial(guard.port));
        // The vendor and product ids are written straight into the description's int fields.
        sp_get_port_usb_vid_pid(guard.port, &description.vendorId, &description.productId);
    }
    return description;
}

std::unique_ptr<SerialPort> LibSerialPortPorts::open(const QString &portName)
{
    sp_port *port = nullptr;
    if (sp_get_port_by_name(portName.toUtf8().constData(), &port) != SP_OK)
        throw SerialError(lastErrorText());
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
        // The port was allocated but not opened, so it is freed here; on success,
        // LibSerialPortPort takes ownership of it.
        const QString error = lastErrorText();
        sp_free_port(port);
        throw SerialError(error);
    }
    return std::make_unique<LibSerialPortPort>(port);
}

std::shared_ptr<SerialPorts> SerialPorts::system()
{
    // Each call makes a new instance; the class holds no state of its own.
    return std::make_shared<LibSerialPortPorts>();
}

} // namespace platform::serial
