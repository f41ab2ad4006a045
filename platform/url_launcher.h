#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace platform {

// The application's client of the host's URL-launcher plug-in (channel "kivora/url_launcher";
// the wire format is documented with the plug-in). Only http, https, mailto and tel addresses
// are ever opened, in the system's default handler (the external browser for web addresses);
// anything else is refused on both sides, so an address taken from data cannot start a program
// or open a local file. Main thread only.
class UrlLauncher : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/url_launcher";

    // The process-wide client over the engine's messenger; owned by this class.
    static UrlLauncher *instance();

    explicit UrlLauncher(engine::BinaryMessenger messenger, QObject *parent = nullptr);

    // Whether the address has an allowed scheme and the system has a handler for it. Never
    // fails for a refused address (false); fails with PlatformException when the host cannot
    // be asked.
    QCoro::Task<bool> canLaunchUrl(QUrl url);
    // Opens the address in the external application. False when the host could not open it;
    // fails with PlatformException for a refused scheme or when the host cannot be asked.
    QCoro::Task<bool> launchUrl(QUrl url);

    // http, https, mailto or tel, with the parts that scheme needs (a host for web addresses).
    static bool isAllowed(const QUrl &url);

private:
    engine::MethodChannel _channel;
};

} // namespace platform
