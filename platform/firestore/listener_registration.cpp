/*
 * Keeps a listener's event stream until remove() is called; a stream attached after removal is
 * dropped at once instead of being kept.
 */
#include "platform/firestore/listener_registration.h"

#include "engine/client/event_channel.h"

namespace platform {

ListenerRegistration::ListenerRegistration(QObject *context)
    : QObject(context)
{
}

ListenerRegistration::~ListenerRegistration() = default;

void ListenerRegistration::remove()
{
    _removed = true;
    _stream.reset();
}

void ListenerRegistration::attach(std::unique_ptr<engine::EventStream> stream)
{
    if (!_removed)
        _stream = std::move(stream);
}

} // namespace platform
