#pragma once

#include <QString>

namespace platform {

// Whether a D-Bus error reply's name says that the service asked for is not there (not
// running, never started, or the bus went away), rather than that it refused the call.
inline bool isDBusServiceAbsent(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

} // namespace platform
