#pragma once

#include <QString>

namespace platform::serial {

// What the system tells about a port without opening it. Absent texts are empty, absent USB
// ids are 0.
struct SerialPortDescription
{
    QString portName;
    QString description;
    QString usbProduct;
    QString usbManufacturer;
    QString usbSerialNumber;
    int vendorId = 0;
    int productId = 0;
};

} // namespace platform::serial
