#include "platform/app_plugin.h"

namespace platform {

QList<AppPlugin> appPlugins()
{
    // Each facility is created at its first use; registration only announces it, so nothing
    // here can fail yet.
    auto nothingToSetUp = [] {};
    return {
        {QStringLiteral("desktop_notifications"), nothingToSetUp},
        {QStringLiteral("pcsc"), nothingToSetUp},
        {QStringLiteral("secure_storage"), nothingToSetUp},
        {QStringLiteral("package_info"), nothingToSetUp},
        {QStringLiteral("path_provider"), nothingToSetUp},
        {QStringLiteral("shared_preferences"), nothingToSetUp},
        {QStringLiteral("url_launcher"), nothingToSetUp},
        {QStringLiteral("wakelock"), nothingToSetUp},
    };
}

} // namespace platform
