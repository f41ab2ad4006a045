#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace platform {

// The desktop's own sleep prevention on Linux: logind's inhibitor lock for idle and sleep
// ("idle:sleep", mode "block"), taken with org.freedesktop.login1.Manager.Inhibit. logind holds
// the lock for as long as the file descriptor it answers stays open; this object owns that
// descriptor and closes it in release() and when it goes.
//
// Where the build has no QtDBus (or on Windows), acquire() fails with "unavailable". The
// inhibitor must outlive a running acquire(). UI thread only.
class SleepInhibitor
{
public:
    // On the D-Bus connection of that name (QDBusConnection::connectToBus in tests); the system
    // bus when empty.
    explicit SleepInhibitor(QString connectionName = QString());
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    // The process's inhibitor on the system bus, created at the first call; the one installed
    // with setInstance() instead when there is one (the caller keeps its ownership).
    static SleepInhibitor *instance();
    static void setInstance(SleepInhibitor *inhibitor);

    // Takes the lock when it is not held. Throws PlatformException: "unavailable" without a bus
    // or logind, "failed" when logind refuses or answers no descriptor.
    QCoro::Task<> acquire();
    // Gives the lock back; nothing when it is not held.
    void release();
    bool isHeld() const { return _fd >= 0; }

private:
    QString _connectionName;
    // The lock's descriptor (our own duplicate), -1 while not held.
    int _fd = -1;
};

} // namespace platform
