#pragma once

#include "engine/kivora_engine.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

namespace engine {
class MessengerHub;
}

// One end of the hub as the C interface sees it.
struct KivoraMessenger
{
    engine::MessengerHub *hub;
    int side;
};

namespace engine {

// Routes messages between the two ends of the engine's channels: what the host's plug-ins send
// reaches the application's handlers and the other way round. Every message and reply is copied
// and delivered later on the main thread, so a sender is never re-entered from its own send.
class MessengerHub : public QObject
{
    Q_OBJECT
public:
    enum Side { Host = 0, App = 1 };

    explicit MessengerHub(QObject *parent = nullptr);
    ~MessengerHub() override;

    KivoraMessengerRef end(Side side) { return &_ends[side]; }

    // True while the end belongs to a live hub; safe from any thread.
    static bool isLive(KivoraMessengerRef messenger);

    // Any thread.
    void send(int fromSide, const char *channel, QByteArray message, KivoraBinaryReply reply,
              void *userData);
    void sendResponse(KivoraMessageResponseRef response, QByteArray bytes);
    // Main thread.
    void setCallback(int side, const char *channel, KivoraMessageCallback callback,
                     void *userData);

private:
    struct Handler
    {
        KivoraMessageCallback callback = nullptr;
        void *userData = nullptr;
    };
    struct PendingReply
    {
        KivoraBinaryReply reply = nullptr;
        void *userData = nullptr;
    };

    void _deliver(int fromSide, const QString &channel, const QByteArray &message,
                  KivoraBinaryReply reply, void *userData);

    KivoraMessenger _ends[2];
    QHash<QString, Handler> _handlers[2];
    std::map<uint64_t, PendingReply> _pending;
    uint64_t _nextResponseId = 1;
};

} // namespace engine
