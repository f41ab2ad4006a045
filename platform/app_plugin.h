#pragma once

#include <functional>
#include <QString>

namespace platform {

// One application-side plug-in: its name (for failure messages) and its registration, which may
// throw.
struct AppPlugin
{
    QString name;
    std::function<void()> registerPlugin;
};

// The application-side plug-ins in their registration order: desktop notifications, PC/SC smart
// cards, secure storage, package information, path lookup, the preferences store, the URL
// launcher and the wake lock.
QList<AppPlugin> appPlugins();

} // namespace platform
