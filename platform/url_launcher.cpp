/*
 * Checks and opens addresses through the host's URL-launcher plug-in over one method channel,
 * after isAllowed has filtered each address locally. canLaunchUrl and launchUrl both send {"url":
 * the fully encoded address} and return the host's boolean answer. They differ only on a refused
 * address: canLaunchUrl answers false without calling the host, while launchUrl throws before any
 * call.
 */
#include "platform/url_launcher.h"

#include "platform/app_context.h"
#include "platform/channel_call.h"
#include "platform/platform_exception.h"

namespace platform {

UrlLauncher *UrlLauncher::instance()
{
    // The function-local static is built once, at the first call, over the application context's
    // messenger, and is never deleted.
    static UrlLauncher *client = new UrlLauncher(AppContext::instance().messenger());
    return client;
}

UrlLauncher::UrlLauncher(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{}

bool UrlLauncher::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    // Every other scheme, such as file or a custom one, is refused.
    return false;
}

QCoro::Task<bool> UrlLauncher::canLaunchUrl(QUrl url)
{
    if (!isAllowed(url))
        co_return false;
    auto call =
        callPlugin(_channel, "canLaunch",
                   engine::EncodableMap{{"url", url.toString(QUrl::FullyEncoded).toStdString()}});
    const engine::EncodableValue answer = co_await std::move(call);
    co_return boolValue(answer);
}

QCoro::Task<bool> UrlLauncher::launchUrl(QUrl url)
{
    if (!isAllowed(url)) {
        throw PlatformException(
            QStringLiteral("refused"),
            QStringLiteral("Only http, https, mailto and tel addresses are opened"));
    }
    auto call =
        callPlugin(_channel, "launch",
                   engine::EncodableMap{{"url", url.toString(QUrl::FullyEncoded).toStdString()}});
    const engine::EncodableValue answer = co_await std::move(call);
    co_return boolValue(answer);
}

} // namespace platform
