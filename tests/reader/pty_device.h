#pragma once

#include "platform/serial/serial_port.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A pseudo-terminal pair standing in for a serial reader device: the test writes what the
// device would send on the master side; open() gives the slave side as the manager's port.
// libserialport only opens ports it finds in sysfs, so the slave is opened and configured with
// termios here.
class PtyDevice
{
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const { return _master >= 0; }
    // The slave's path, e.g. /dev/pts/3.
    QString path() const { return _path; }

    // What the device sends.
    void send(const QByteArray &bytes);
    // Whatever the manager wrote to the device (read without waiting).
    QByteArray written();
    // Unplugs the device: the manager's reads fail from now on.
    void unplug();

    // The slave side, read-write, as a serial port; null when it cannot be opened.
    std::unique_ptr<platform::serial::SerialPort> open();

private:
    int _master = -1;
    QString _path;
};
