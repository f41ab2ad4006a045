#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QUrl>

namespace plugins {

// Opens addresses in the system's default application (the external browser for web
// addresses). Only http and https addresses with a host, and mailto and tel addresses with a
// target, are ever opened: an address that comes from data must not start a program or open a
// local file, so file:, javascript:, custom schemes and the like are refused whatever the
// application asks. Owned by the QCoreApplication; main thread.
//
// Channel "kivora/url_launcher", standard method codec. Application to host:
//   canLaunch {url} -> bool: false for a refused or malformed address, or with no opener
//   launch {url} -> bool: whether the system opened the address; a refused or malformed address
//       answers the error "refused" and opens nothing
// On Linux the address goes to the desktop's opener (xdg-open, found on PATH) as its one
// argument; the answer is its exit status: false when it is missing, cannot start or fails (no
// browser set up), true when it ends with 0 or still runs after kOpenerPatience (it then runs a
// browser in its own process, which is left to run). Elsewhere, Qt's desktop services.
// url is the address text (an encoded URL).
class UrlLauncherPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/url_launcher";

    explicit UrlLauncherPlugin(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~UrlLauncherPlugin() override;

    static constexpr const char *kOpener = "xdg-open";
    static constexpr int kOpenerPatience = 5000; // ms

    static bool isAllowed(const QUrl &url);
    // The opener's absolute path, or empty when it is not on PATH.
    static QString opener();

private:
    void _launch(const QUrl &url, engine::MethodResult result);

    engine::MethodChannel _channel;
};

} // namespace plugins
