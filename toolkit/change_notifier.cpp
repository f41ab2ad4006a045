/*
 * Removing a callback only marks its entry while a notify round is running. A depth counter tracks
 * nested rounds, and marked entries are erased once the outermost round ends or when a removal
 * happens outside any round.
 */
#include "toolkit/change_notifier.h"

#include <QPointer>
#include <QMetaMethod>

#include <algorithm>

namespace toolkit {

ChangeNotifier::ChangeNotifier(QObject *parent)
    : QObject(parent)
{
}

void ChangeNotifier::notifyListeners()
{
    // A slot or callback may destroy this notifier; the guard stops any member from being touched
    // afterwards.
    QPointer<ChangeNotifier> self(this);
    Q_EMIT changed();
    if (!self) {
        return;
    }
    ++_depth;
    // Entries are not erased while a round runs, so an index stays valid; appended entries are
    // beyond the round's end.
    const size_t end = _listeners.size();
    for (size_t i = 0; i < end; ++i) {
        if (_listeners[i].removed) {
            continue;
        }
        // A copy: the callback may add listeners, which may reallocate the vector.
        const std::function<void()> callback = _listeners[i].callback;
        callback();
        if (!self) {
            return;
        }
    }
    // A notify call made from inside a callback only raises the depth, so the sweep waits until
    // the outer loop has finished with its indexes.
    if (--_depth == 0) {
        std::erase_if(_listeners, [](const Entry &e) { return e.removed; });
    }
}

ChangeNotifier::ListenerId ChangeNotifier::addListener(std::function<void()> callback,
                                                        QObject *context)
{
    const ListenerId id = _nextId++;
    _listeners.push_back({id, std::move(callback), false});
    if (context) {
        // Removing an id that is already gone just finds no entry.
        connect(context, &QObject::destroyed, this, [this, id] { removeListener(id); });
    }
    return id;
}

void ChangeNotifier::removeListener(ListenerId id)
{
    for (Entry &e : _listeners) {
        if (e.id == id) {
            e.removed = true;
            e.callback = nullptr;
        }
    }
    if (_depth == 0) {
        std::erase_if(_listeners, [](const Entry &e) { return e.removed; });
    }
}

bool ChangeNotifier::hasListeners() const
{
    return std::any_of(_listeners.begin(), _listeners.end(),
                       [](const Entry &e) { return !e.removed; }) ||
           isSignalConnected(QMetaMethod::fromSignal(&ChangeNotifier::changed));
}

} // namespace toolkit
