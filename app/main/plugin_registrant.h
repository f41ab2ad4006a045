#pragma once

#include "platform/app_plugin.h"

#include <QList>

// Registers the application-side plug-ins before the entry runs. Each registration is guarded:
// a failure is printed with the plug-in's name and the next one still runs.
class PluginRegistrant
{
public:
    static void registerAll(const QList<platform::AppPlugin> &plugins = platform::appPlugins());
};
