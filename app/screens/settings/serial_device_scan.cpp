/*
 * Lists serial ports through SerialPorts, fills one SerialDeviceInfo per port, then names them for
 * the chooser. A failure to describe one port is handled for that port alone, so the port keeps
 * its entry with fallback texts. A failure outside that inner handler discards the whole list.
 */
#include "screens/settings/serial_device_scan.h"

#include "platform/serial/serial_ports.h"

#include <QDebug>

#include <exception>

namespace {

QString orElse(const QString &text, const char *fallback)
{
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

QString hex(int id)
{
    // Lower-case, with no prefix or padding: 4660 gives "1234".
    return QString::number(id, 16);
}

} // namespace

QList<SerialDeviceInfo> SerialDeviceScan::listDevices(platform::serial::SerialPorts &ports)
{
    QList<SerialDeviceInfo> devices;
    try {
        const QStringList names = ports.listPorts();
        for (const QString &name : names) {
            SerialDeviceInfo device;
            device.portName = name;
            try {
                // describe() looks the port up and frees its handle again.
                const platform::serial::SerialPortDescription described = ports.describe(name);
                device.description = orElse(described.description, "Unknown device");
                device.product = orElse(described.usbProduct, "Unknown product");
                device.vendorId = described.vendorId;
                device.productId = described.productId;
            } catch (const std::exception &error) {
                qInfo().noquote() << QStringLiteral("Error getting info for port ") + name +
                                         QStringLiteral(": ") + QString::fromUtf8(error.what());
                device.description = QStringLiteral("Device information unavailable");
                device.product = QStringLiteral("Unknown");
                device.vendorId = 0;
                device.productId = 0;
            }
            devices.append(device);
        }
    } catch (const std::exception &error) {
        qInfo().noquote() << QStringLiteral("Error loading serial devices: ") +
                                 QString::fromUtf8(error.what());
        // Entries already added are dropped, so the caller never gets a partial list.
        devices.clear();
    }
    return devices;
}

QString SerialDeviceScan::formatDeviceName(const SerialDeviceInfo &device)
{
    // An empty product falls through to the description and then to the port name, although
    // listDevices itself fills the product with fallback text.
    QString name = device.product;
    if (name.isEmpty())
        name = device.description;
    if (name.isEmpty())
        name = device.portName;
    // Ids of 0 count as absent; vendor 4660 with product 0 still gives " (VID:1234 PID:0)".
    if (device.vendorId >= 1 || device.productId >= 1)
        name += QStringLiteral(" (VID:") + hex(device.vendorId) + QStringLiteral(" PID:") +
                hex(device.productId) + QStringLiteral(")");
    return name;
}
