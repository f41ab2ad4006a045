#pragma once

#include <QString>

// One serial port as the settings screen lists it for the choice of the reader device.
struct SerialDeviceInfo
{
    QString portName;
    QString description;
    QString product;
    int vendorId = 0;
    int productId = 0;
};
