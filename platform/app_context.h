#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/kivora_engine.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// What the engine hands the application at start: its end of the channels, the view it draws
// into and its asset folder. Set once, before the plug-in registrant runs; read on the main
// thread only.
class AppContext
{
public:
    static void initialize(KivoraAppContextRef context);
    static AppContext &instance();

    engine::BinaryMessenger messenger() const { return engine::BinaryMessenger(_messenger); }
    // The engine's view; null before initialize() or after the engine shut down.
    QWidget *rootWidget() const { return _rootWidget.data(); }
    QString assetsPath() const { return _assetsPath; }

private:
    KivoraMessengerRef _messenger = nullptr;
    QPointer<QWidget> _rootWidget;
    QString _assetsPath;
};

} // namespace platform
