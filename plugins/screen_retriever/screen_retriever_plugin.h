#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>

namespace plugins {

// The system's displays and the pointer's position, for placing the window. Positions and
// sizes are Qt's device-independent pixels (the window manager's units); scaleFactor is the
// display's device pixels per such pixel. Owned by the QCoreApplication; main thread.
//
// Channel "kivora/screen_retriever", standard method codec. Application to host:
//   getPrimaryDisplay -> display, or the error "no_display" when the system has none
//   getAllDisplays -> {displays: [display, ...]}
//   getCursorScreenPoint -> {dx, dy}
// A display is {id: text, name: text, size: {width, height}, visiblePosition: {dx, dy},
// visibleSize: {width, height}, scaleFactor}; the visible part leaves out task bars and docks.
// All numbers are doubles.
class ScreenRetrieverPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/screen_retriever";

    explicit ScreenRetrieverPlugin(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~ScreenRetrieverPlugin() override;

private:
    engine::MethodChannel _channel;
};

} // namespace plugins
