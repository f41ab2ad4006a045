#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vpcd {

// A pcscd of the test's own, in the foreground, whose only reader driver is vsmartcard's
// virtual reader (two slots, "Virtual PCD 00 00" on `port` and "Virtual PCD 00 01" on port + 1).
// pcscd has one socket per machine, so tests that use this take a CTest resource lock.
class PcscdHarness
{
public:
    explicit PcscdHarness(quint16 port = 35990);
    // Stops pcscd.
    ~PcscdHarness();

    // Starts pcscd and waits (at most 10 s) until it lists the virtual readers. False, with the
    // reason in `why`, when pcscd or the driver is missing, another pcscd already runs or it did
    // not come up.
    bool start(QString *why);
    // Stops pcscd (SIGTERM, then SIGKILL) and waits until clients see it gone.
    void stop();
    bool isRunning() const;

    // Set before start(): pcscd logs at debug level, which includes every reader control
    // command (its control code and its bytes), and log() returns what it wrote so far.
    void setDebugLog(bool on) { _debugLog = on; }
    QByteArray log();

    quint16 port() const { return _port; }
    static QString firstReaderName() { return QStringLiteral("Virtual PCD 00 00"); }
    static QString secondReaderName() { return QStringLiteral("Virtual PCD 00 01"); }

    // Whether a pcscd answers on the machine's socket.
    static bool serviceAnswers();

private:
    quint16 _port;
    QTemporaryDir _config;
    std::unique_ptr<QProcess> _process;
    bool _debugLog = false;
    QByteArray _log;
};

} // namespace vpcd
