#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

namespace platform {

// One display as the host's screen retriever reports it, in the window manager's units
// (logical pixels); scaleFactor is device pixels per logical pixel.
struct Display
{
    QString id;
    QString name;
    QSizeF size;
    QPointF visiblePosition;
    QSizeF visibleSize;
    double scaleFactor = 1;

    // The part not covered by task bars and docks.
    QRectF visibleRect() const { return QRectF(visiblePosition, visibleSize); }
};

// The application's client of the host's screen retriever (channel "kivora/screen_retriever";
// the wire format is documented with the plug-in). Calls fail with PlatformException. Main
// thread only.
class ScreenRetriever : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/screen_retriever";

    explicit ScreenRetriever(engine::BinaryMessenger messenger, QObject *parent = nullptr);

    QCoro::Task<Display> getPrimaryDisplay();
    QCoro::Task<QList<Display>> getAllDisplays();
    QCoro::Task<QPointF> getCursorScreenPoint();

private:
    engine::MethodChannel _channel;
};

} // namespace platform
