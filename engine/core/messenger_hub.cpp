/*
 * Connects the two sides of the message channels, host and application, each with its own table of
 * handlers keyed by channel name. send queues a delivery onto the hub's thread. There, _deliver
 * finds the handler on the other side and records the reply under a fresh id, which it passes as
 * the opaque response handle. sendResponse queues a lookup of that id and calls the reply once. A
 * process-wide set guarded by a mutex records the live ends, so C handles can be checked after
 * their hub is destroyed.
 */
#include "engine/core/messenger_hub.h"

#include <QDebug>
#include <QMetaObject>

#include <mutex>
#include <set>

namespace engine {

namespace {
// Guards liveEnds, which isLive reads from any thread.
std::mutex liveMutex;
std::set<KivoraMessengerRef> liveEnds;

KivoraMessageResponseRef toHandle(uint64_t id)
{
    // The id is carried as a pointer value and is never dereferenced.
    return reinterpret_cast<KivoraMessageResponseRef>(static_cast<uintptr_t>(id));
}
uint64_t fromHandle(KivoraMessageResponseRef handle)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
} // namespace

MessengerHub::MessengerHub(QObject *parent)
    : QObject(parent)
    , _ends{{this, Host}, {this, App}}
{
    std::lock_guard lock(liveMutex);
    // The ends are an array member, so their addresses are stable for the hub's lifetime.
    liveEnds.insert(&_ends[0]);
    liveEnds.insert(&_ends[1]);
}

MessengerHub::~MessengerHub()
{
    std::lock_guard lock(liveMutex);
    liveEnds.erase(&_ends[0]);
    liveEnds.erase(&_ends[1]);
}

bool MessengerHub::isLive(KivoraMessengerRef messenger)
{
    std::lock_guard lock(liveMutex);
    return messenger && liveEnds.count(messenger);
}

void MessengerHub::send(int fromSide, const char *channel, QByteArray message,
                        KivoraBinaryReply reply, void *userData)
{
    QString name = QString::fromUtf8(channel);
    // The lambda captures the channel name and the message by value, so the sender's buffers are
    // not needed after send returns.
    QMetaObject::invokeMethod(
        this, [=, this] { _deliver(fromSide, name, message, reply, userData); },
        Qt::QueuedConnection);
}

void MessengerHub::_deliver(int fromSide, const QString &channel, const QByteArray &message,
                            KivoraBinaryReply reply, void *userData)
{
    // Sides are 0 and 1, so a message from Host (0) goes to App (1) and the other way round.
    int toSide = 1 - fromSide;
    auto handler = _handlers[toSide].value(channel);
    if (!handler.callback) {
        // With no handler the reply is called at once with null and 0, and no pending entry is
        // made.
        if (reply)
            reply(nullptr, 0, userData);
        return;
    }
    // Ids start at 1 and only grow, so no response handle is null.
    uint64_t id = _nextResponseId++;
    _pending[id] = {reply, userData};
    // Kept in a local so the name's bytes stay valid for the whole callback.
    QByteArray name = channel.toUtf8();
    handler.callback(&_ends[toSide], name.constData(),
                     reinterpret_cast<const uint8_t *>(message.constData()),
                     size_t(message.size()), toHandle(id), handler.userData);
}

void MessengerHub::sendResponse(KivoraMessageResponseRef response, QByteArray bytes)
{
    uint64_t id = fromHandle(response);
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            auto it = _pending.find(id);
            if (it == _pending.end()) {
                qWarning() << "Engine: a message was answered twice or with an unknown handle";
                return;
            }
            PendingReply pending = it->second;
            // Erased before the reply runs, so a second answer with the same handle finds nothing
            // and is only logged.
            _pending.erase(it);
            if (pending.reply) {
                pending.reply(reinterpret_cast<const uint8_t *>(bytes.constData()),
                              size_t(bytes.size()), pending.userData);
            }
        },
        Qt::QueuedConnection);
}

void MessengerHub::setCallback(int side, const char *channel, KivoraMessageCallback callback,
                               void *userData)
{
    QString name = QString::fromUtf8(channel);
    // Inserting replaces any handler already set for that name on this side.
    if (callback)
        _handlers[side].insert(name, {callback, userData});
    else
        _handlers[side].remove(name);
}

} // namespace engine
