#pragma once

#include "platform/serial/serial_error.h"
#include "platform/serial/serial_ports.h"

#include <QMap>

#include <functional>

// Serial ports as a test sets them up: the listed names with their descriptions, and how a port
// opens (by default every open fails as for a missing device).
class FixedSerialPorts : public platform::serial::SerialPorts
{
public:
    using Opener = std::function<std::unique_ptr<platform::serial::SerialPort>(const QString &)>;

    QStringList listPorts() override
    {
        ++listCalls;
        return listed;
    }
    platform::serial::SerialPortDescription describe(const QString &portName) override
    {
        if (!descriptions.contains(portName))
            throw platform::serial::SerialError(QStringLiteral("Device not found"));
        return descriptions.value(portName);
    }
    std::unique_ptr<platform::serial::SerialPort> open(const QString &portName) override
    {
        ++openCalls;
        if (opener)
            if (auto port = opener(portName))
                return port;
        throw platform::serial::SerialError(QStringLiteral("No such file or directory"));
    }

    QStringList listed;
    QMap<QString, platform::serial::SerialPortDescription> descriptions;
    Opener opener;
    int listCalls = 0;
    int openCalls = 0;
};
