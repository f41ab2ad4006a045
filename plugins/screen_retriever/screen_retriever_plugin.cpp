/*
 * Answers the screen-retriever channel with Qt's view of the displays and of the pointer position.
 * Each call reads the current QScreen list or QCursor, so nothing is cached. displayValue turns
 * one screen into the display map, using sizeValue and pointValue for its nested parts.
 * Registration ties the plug-in's lifetime to its engine's native window when there is one.
 */
#include "plugins/screen_retriever/screen_retriever_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace plugins {

namespace {

// The values are converted to doubles because the protocol sends every number as a double.
engine::EncodableValue sizeValue(QSize size)
{
    return engine::EncodableMap{{"width", double(size.width())}, {"height", double(size.height())}};
}

engine::EncodableValue pointValue(QPoint point)
{
    return engine::EncodableMap{{"dx", double(point.x())}, {"dy", double(point.y())}};
}

engine::EncodableValue displayValue(const QScreen *screen)
{
    const QRect visible = screen->availableGeometry();
    return engine::EncodableMap{
        {"id", screen->name().toStdString()},
        {"name", (screen->model().isEmpty() ? screen->name() : screen->model()).toStdString()},
        {"size", sizeValue(screen->geometry().size())},
        {"visiblePosition", pointValue(visible.topLeft())},
        {"visibleSize", sizeValue(visible.size())},
        {"scaleFactor", screen->devicePixelRatio()},
    };
}

} // namespace

ScreenRetrieverPlugin::ScreenRetrieverPlugin(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    // The handler captures nothing, so it needs no guard for the plug-in's lifetime.
    _channel.setMethodCallHandler([](const engine::MethodCall &call, engine::MethodResult result) {
        if (call.method == "getPrimaryDisplay") {
            const QScreen *primary = QGuiApplication::primaryScreen();
            if (!primary)
                result.error("no_display", "The system reports no display");
            else
                result.success(displayValue(primary));
        } else if (call.method == "getAllDisplays") {
            engine::EncodableList displays;
            for (const QScreen *screen : QGuiApplication::screens())
                displays.push_back(displayValue(screen));
            // With no screens, the reply is an empty list rather than an error.
            result.success(engine::EncodableMap{{"displays", std::move(displays)}});
        } else if (call.method == "getCursorScreenPoint") {
            result.success(pointValue(QCursor::pos()));
        } else {
            result.notImplemented();
        }
    });
}

ScreenRetrieverPlugin::~ScreenRetrieverPlugin()
{
    // Clearing the handler stops calls from reaching a plug-in that is being destroyed.
    _channel.setMethodCallHandler({});
}

} // namespace plugins

void ScreenRetrieverPluginRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // The application object is the parent, so the plug-in is deleted at exit if nothing deletes
    // it earlier.
    auto *plugin = new plugins::ScreenRetrieverPlugin(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
        QCoreApplication::instance());
    // The plug-in lives as long as its engine, whose view goes with it.
    if (auto *view = reinterpret_cast<QObject *>(
            KivoraViewGetNativeWindow(KivoraPluginRegistrarGetView(registrar))))
        QObject::connect(view, &QObject::destroyed, plugin, &QObject::deleteLater);
}
