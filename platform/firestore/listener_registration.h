#pragma once

#include <QObject>

#include <memory>

namespace engine {
class EventStream;
}

namespace platform {

// One live listener. Owned by the context QObject given to snapshots(); remove() or deleting
// it stops the polling on the host and no callback runs afterwards.
class ListenerRegistration : public QObject
{
    Q_OBJECT

public:
    explicit ListenerRegistration(QObject *context);
    ~ListenerRegistration() override;

    void remove();
    bool active() const { return !_removed; }

    // Set once the host named the listener's channel.
    void attach(std::unique_ptr<engine::EventStream> stream);

private:
    std::unique_ptr<engine::EventStream> _stream;
    bool _removed = false;
};

} // namespace platform
