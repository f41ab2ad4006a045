#pragma once

#include <QObject>

namespace toolkit {

// A long-lived state object that screens listen to. Subclasses change their fields and then call
// notifyListeners(); listeners connect to changed() and read the fields again. Delivery is
// synchronous and in connection order, on the thread that owns the object (the UI thread).
class ChangeNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject *parent = nullptr);

    // Emits changed(). Listeners may delete other objects, but not this one.
    void notifyListeners();

Q_SIGNALS:
    void changed();
};

} // namespace toolkit
