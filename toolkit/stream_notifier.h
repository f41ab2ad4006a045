#pragma once

#include "toolkit/change_notifier.h"

namespace toolkit {

// A notifier built on a stream of events (a signal of any signature): it notifies once when it
// is created and then once per event. The typical use is a router's refresh signal over the
// sign-in state's changes. dispose() ends the subscription; destruction does too.
class StreamNotifier : public ChangeNotifier
{
    Q_OBJECT
public:
    template <typename Sender, typename Signal>
    StreamNotifier(const Sender *source, Signal signal, QObject *parent = nullptr)
        : ChangeNotifier(parent)
    {
        _subscription = connect(source, signal, this, [this] { notifyListeners(); });
        notifyListeners();
    }

    void dispose() { disconnect(_subscription); }
    bool isSubscribed() const { return static_cast<bool>(_subscription); }

private:
    QMetaObject::Connection _subscription;
};

} // namespace toolkit
