/*
 * Lists the application-side plug-ins with their registration callbacks; only desktop
 * notifications and the URL launcher do work at registration, by creating their process-wide
 * instance.
 */
#include "platform/app_plugin.h"

#include "platform/desktop_notifications.h"
#include "platform/url_launcher.h"

namespace platform {

QList<AppPlugin> appPlugins()
{
    // The other facilities are created at their first use; registration only announces them.
    auto nothingToSetUp = [] {};
    // This order is the order in which the plug-ins get registered.
    return {
        {QStringLiteral("desktop_notifications"), [] { DesktopNotifications::instance(); }},
        {QStringLiteral("pcsc"), nothingToSetUp},
        {QStringLiteral("secure_storage"), nothingToSetUp},
        {QStringLiteral("package_info"), nothingToSetUp},
        {QStringLiteral("path_provider"), nothingToSetUp},
        {QStringLiteral("shared_preferences"), nothingToSetUp},
        {QStringLiteral("url_launcher"), [] { UrlLauncher::instance(); }},
        {QStringLiteral("wakelock"), nothingToSetUp},
    };
}

} // namespace platform
