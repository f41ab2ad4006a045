/*
 * Answers the window-effects channel with one handler: initialize succeeds with no value and
 * changes nothing, and every other method answers not implemented.
 */
#include "plugins/window_effects/window_effects_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCoreApplication>

namespace plugins {

WindowEffectsPlugin::WindowEffectsPlugin(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    // The handler captures nothing from the plug-in, so unlike the other plug-ins it needs no
    // guard for a plug-in already gone.
    _channel.setMethodCallHandler([](const engine::MethodCall &call, engine::MethodResult result) {
        if (call.method == "initialize")
            result.success();
        else
            result.notImplemented();
    });
}

WindowEffectsPlugin::~WindowEffectsPlugin()
{
    _channel.setMethodCallHandler({});
}

} // namespace plugins

void WindowEffectsPluginRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // Parented to the application, and deleted later with the view when one exists.
    auto *plugin = new plugins::WindowEffectsPlugin(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
        QCoreApplication::instance());
    // The plug-in lives as long as its engine, whose view goes with it.
    if (auto *view = reinterpret_cast<QObject *>(
            KivoraViewGetNativeWindow(KivoraPluginRegistrarGetView(registrar))))
        QObject::connect(view, &QObject::destroyed, plugin, &QObject::deleteLater);
}
