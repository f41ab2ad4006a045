#pragma once

#include "providers/serial_device_info.h"

#include <QList>
#include <QString>

namespace platform::serial {
class SerialPorts;
}

// The serial devices the settings page offers as the reader device, and how the chooser names
// them. UI thread (the listing is quick and does not open any port).
class SerialDeviceScan
{
public:
    SerialDeviceScan() = delete;

    // One entry per listed port, in the library's order: its description ("Unknown device"
    // without one), USB product ("Unknown product" without one) and USB ids (0 without). A port
    // that cannot be described is logged and listed as "Device information unavailable" with
    // the product "Unknown"; a listing that fails is logged and gives an empty list.
    static QList<SerialDeviceInfo> listDevices(platform::serial::SerialPorts &ports);

    // The product, else the description, else the port name; followed by " (VID:v PID:p)" in
    // lower-case hexadecimal without leading zeros when either id is at least 1.
    static QString formatDeviceName(const SerialDeviceInfo &device);
};
