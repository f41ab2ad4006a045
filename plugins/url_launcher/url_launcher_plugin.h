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
//   canLaunch {url} -> bool: false for a refused or malformed address
//   launch {url} -> bool: whether the system took the address; a refused or malformed address
//       answers the error "refused" and opens nothing
// url is the address text (an encoded URL).
class UrlLauncherPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/url_launcher";

    explicit UrlLauncherPlugin(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~UrlLauncherPlugin() override;

    static bool isAllowed(const QUrl &url);

private:
    engine::MethodChannel _channel;
};

} // namespace plugins
