#include "plugins/url_launcher/url_launcher_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>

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

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
constexpr bool kOpenerProgram = true;
#else
constexpr bool kOpenerProgram = false;
#endif

} // namespace

QString UrlLauncherPlugin::opener()
{
    return QStandardPaths::findExecutable(QString::fromLatin1(kOpener));
}

void UrlLauncherPlugin::_launch(const QUrl &url, engine::MethodResult result)
{
    if (!kOpenerProgram) {
        result.success(QDesktopServices::openUrl(url));
        return;
    }
    const QString program = opener();
    if (program.isEmpty()) {
        result.success(false);
        return;
    }
    // Not owned by the plug-in: a browser that the opener runs in its own process must outlive
    // the program, which destroying a running QProcess would prevent. It deletes itself once the
    // opener ends.
    auto *process = new QProcess;
    auto answer = std::make_shared<std::optional<engine::MethodResult>>(std::move(result));
    auto reply = [answer](bool opened) {
        if (*answer) {
            (*answer)->success(opened);
            answer->reset();
        }
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, reply](int exitCode, QProcess::ExitStatus status) {
                         reply(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, reply](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         reply(false);
                         process->deleteLater();
                     });
    // An opener still running after this long has handed the address to a program that stays in
    // its process (a browser started in the foreground): it was opened.
    QTimer::singleShot(kOpenerPatience, process, [reply] { reply(true); });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // The address is one argument, never read by a shell.
    process->start(program, {QString::fromUtf8(url.toEncoded())});
}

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
    QPointer<UrlLauncherPlugin> self(this);
    _channel.setMethodCallHandler([self](const engine::MethodCall &call,
                                         engine::MethodResult result) {
        if (!self)
            return;
        if (call.method == "canLaunch") {
            result.success(isAllowed(urlArgument(call.arguments)) &&
                           (!kOpenerProgram || !opener().isEmpty()));
        } else if (call.method == "launch") {
            const QUrl url = urlArgument(call.arguments);
            if (!isAllowed(url)) {
                result.error("refused", "Only http, https, mailto and tel addresses are opened");
                return;
            }
            self->_launch(url, std::move(result));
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
