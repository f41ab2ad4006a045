#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>

namespace plugins {

// The window translucency-effects facility. The application only initialises it and applies no
// effect, so that is all it answers. Owned by the QCoreApplication; main thread.
//
// Channel "kivora/window_effects", standard method codec. Application to host:
//   initialize -> null
// Any other method answers "not implemented".
class WindowEffectsPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/window_effects";

    explicit WindowEffectsPlugin(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~WindowEffectsPlugin() override;

private:
    engine::MethodChannel _channel;
};

} // namespace plugins
