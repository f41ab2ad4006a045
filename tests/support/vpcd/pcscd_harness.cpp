/*
 * Runs a private pcscd for tests. start() checks that pcscd and the vpcd driver exist and that no
 * other pcscd answers, writes a one-reader configuration into a temporary folder, launches pcscd
 * on it and polls PC/SC until readers appear. stop() ends the process, then polls until the
 * service no longer answers, so a following start() does not take the old daemon for another one.
 */
#include "vpcd/pcscd_harness.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <winscard.h>

#include <csignal>
#include <sys/prctl.h>

namespace vpcd {

namespace {

constexpr auto driverPath = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

// Probes PC/SC: -1 when no context can be established, 1 when listing readers succeeds, and 0 when
// a context exists but the listing fails, for example while pcscd has no reader loaded yet.
int listedReaders()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return -1;
    // A null reader buffer with a size pointer only asks for the length needed, so nothing is
    // copied out.
    DWORD size = 0;
    const LONG result = SCardListReaders(context, nullptr, nullptr, &size);
    SCardReleaseContext(context);
    return result == SCARD_S_SUCCESS ? 1 : 0;
}

} // namespace

PcscdHarness::PcscdHarness(quint16 port)
    : _port(port)
{
}

PcscdHarness::~PcscdHarness()
{
    stop();
}

bool PcscdHarness::serviceAnswers()
{
    return listedReaders() >= 0;
}

bool PcscdHarness::isRunning() const
{
    return _process && _process->state() == QProcess::Running;
}

// why must not be null, since every failure path writes to it without a check.
bool PcscdHarness::start(QString *why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pcscd"), {"/usr/sbin", "/sbin", "/usr/bin"});
    if (program.isEmpty()) {
        *why = QStringLiteral("pcscd is not installed");
        return false;
    }
    if (!QFile::exists(QString::fromLatin1(driverPath))) {
        *why = QStringLiteral("the vsmartcard-vpcd driver is not installed");
        return false;
    }
    if (serviceAnswers()) {
        *why = QStringLiteral("another pcscd is already running");
        return false;
    }
    QFile conf(_config.filePath(QStringLiteral("vpcd")));
    if (!_config.isValid() || !conf.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write the reader configuration");
        return false;
    }
    // The channel id is the port in upper-case hex, used for both DEVICENAME and CHANNELID; the
    // default 35990 gives 0x8C96.
    const QByteArray channel = "0x" + QByteArray::number(_port, 16).toUpper();
    conf.write("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:" + channel + "\nLIBPATH " +
               driverPath + "\nCHANNELID " + channel + "\n");
    conf.close();

    _process = std::make_unique<QProcess>();
    if (_debugLog) {
        _process->setProcessChannelMode(QProcess::MergedChannels);
    } else {
        // Without debug logging, stdout is discarded and stderr goes to the test's own stderr, so
        // log() collects nothing.
        _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process->setStandardOutputFile(QProcess::nullDevice());
    }
    // A test that is killed must not leave its pcscd behind: the daemon gets SIGTERM when the
    // test ends, and quits by itself after a minute without clients.
    _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--auto-exit"),
                          QStringLiteral("-c"), _config.path()};
    if (_debugLog)
        arguments.append(QStringLiteral("--debug"));
    _process->start(program, arguments);
    if (!_process->waitForStarted(5000)) {
        *why = QStringLiteral("pcscd did not start: ") + _process->errorString();
        _process.reset();
        return false;
    }
    // Polls every 50 ms for up to 10 s; a pcscd that exits meanwhile is reported at once instead
    // of waiting out the deadline.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (_process->state() != QProcess::Running) {
            *why = QStringLiteral("pcscd exited at start");
            _process.reset();
            return false;
        }
        if (listedReaders() > 0)
            return true;
        QThread::msleep(50);
    }
    *why = QStringLiteral("pcscd did not list the virtual readers within 10 s");
    stop();
    return false;
}

QByteArray PcscdHarness::log()
{
    if (_process) {
        // Waits at most 100 ms for new output, then appends what is buffered to _log, which keeps
        // earlier output after stop() drops the process.
        _process->waitForReadyRead(100);
        _log += _process->readAll();
    }
    return _log;
}

void PcscdHarness::stop()
{
    if (!_process)
        return;
    if (_process->state() == QProcess::Running) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
    // Waiting up to 5 s for the service to stop answering keeps the next start() from refusing
    // because this daemon still seems to run.
    const QDeadlineTimer deadline(5000);
    while (serviceAnswers() && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace vpcd
