#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

// A D-Bus bus of one test's own: a dbus-daemon with the session configuration, stopped with the
// object. Its services are the test's fakes, registered on connections to address().
class PrivateBus
{
public:
    ~PrivateBus() { stop(); }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }

    // Starts the daemon and waits (at most 20 s) for its address; false when it did not come up.
    bool start()
    {
        _daemon.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(10000))
            return false;
        if (!QTest::qWaitFor([this] { return _daemon.canReadLine(); }, 20000))
            return false;
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return !_address.isEmpty();
    }

    void stop()
    {
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            _daemon.waitForFinished(10000);
        }
    }

    const QString &address() const { return _address; }

private:
    QProcess _daemon;
    QString _address;
};
