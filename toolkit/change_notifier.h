#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace toolkit {

// A long-lived state object that screens listen to. Subclasses change their fields and then call
// notifyListeners(); listeners read the fields again. Listeners are either connections to
// changed() or callbacks added with addListener(). Delivery is synchronous, on the thread that
// owns the object (the UI thread): first the changed() connections, then the callbacks in the
// order they were added.
class ChangeNotifier : public QObject
{
    Q_OBJECT
public:
    using ListenerId = quint64;

    explicit ChangeNotifier(QObject *parent = nullptr);

    // Emits changed(), then calls the callbacks. A callback may add or remove callbacks (itself
    // included) while being called: one removed during a round is not called later in that
    // round, one added during a round is first called in the next. Listeners may delete other
    // objects, but not this one.
    void notifyListeners();

    // The id removes the callback again. context, when given, removes it when context is
    // destroyed.
    ListenerId addListener(std::function<void()> callback, QObject *context = nullptr);
    void removeListener(ListenerId id);
    bool hasListeners() const;

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        ListenerId id;
        std::function<void()> callback;
        bool removed = false;
    };
    std::vector<Entry> _listeners;
    ListenerId _nextId = 1;
    int _depth = 0;
};

} // namespace toolkit
