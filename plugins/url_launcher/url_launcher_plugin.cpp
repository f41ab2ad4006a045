#include "plugins/url_launcher/url_launcher_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace plugins {

namespace {

QUrl urlArgument(const engine::EncodableValue &arguments)
{
    const engine::EncodableValue *value = arguments.find("url");
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    if (!text)
        return QUrl();
    return QUrl(QString::fromStdString(*text), QUrl::StrictMode);
}

} // namespace

bool UrlLauncherPlugin::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return false;
}

UrlLauncherPlugin::UrlLauncherPlugin(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    _channel.setMethodCallHandler([](const engine::MethodCall &call, engine::MethodResult result) {
        if (call.method == "canLaunch") {
            result.success(isAllowed(urlArgument(call.arguments)));
        } else if (call.method == "launch") {
            const QUrl url = urlArgument(call.arguments);
            if (!isAllowed(url)) {
                result.error("refused", "Only http, https, mailto and tel addresses are opened");
                return;
            }
            result.success(QDesktopServices::openUrl(url));
        } else {
            result.notImplemented();
        }
    });
}

UrlLauncherPlugin::~UrlLauncherPlugin()
{
    _channel.setMethodCallHandler({});
}

} // namespace plugins

void UrlLauncherPluginRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    auto *plugin = new plugins::UrlLauncherPlugin(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
        QCoreApplication::instance());
    // The plug-in lives as long as its engine, whose view goes with it.
    if (auto *view = reinterpret_cast<QObject *>(
            KivoraViewGetNativeWindow(KivoraPluginRegistrarGetView(registrar))))
        QObject::connect(view, &QObject::destroyed, plugin, &QObject::deleteLater);
}
