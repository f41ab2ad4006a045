// The desk's sleep and USB-suspend prevention: the powershell scripts as they are run, in which
// order and what their outcomes mean (through a recording process runner), the real runner on a
// missing and a real program, and logind's inhibitor lock on a private bus with a recording
// logind.

#include "recording_process_runner.h"

#include "log_lines.h"
#include "tests/backend/await_task.h"
#include "tests/support/private_bus.h"

#include "platform/power/sleep_inhibitor.h"
#include "services/power_managment.h"
#include "services/usb_management.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using platform::ProcessOutcome;
using test_support::awaitTask;

// Registers std::optional<ProcessOutcome> as a metatype, so it can serve as a QTest data column
// and a QFETCH type in the preventSleep and disableUsbSelectiveSuspend tables.
Q_DECLARE_METATYPE(std::optional<ProcessOutcome>)

namespace {

// The exact scripts the services must hold; scriptsAreTheFixedOnes compares them character for
// character. The recording runner matches rules by substring, so the echoed text "Sleep disabled"
// is a key that only this script contains.
const QString kSleepOff = QStringLiteral(
    R"(& {powercfg -setacvalueindex scheme_current 238c9fa8-0aad-41ed-83f4-97be242c8f20 29f6c1db-86da-48c5-9fdb-f2b67b1f44da 0; powercfg -setactive scheme_current; Write-Output "Sleep disabled"})");
const QString kSleepOn = QStringLiteral(
    R"(& {powercfg -setacvalueindex scheme_current 238c9fa8-0aad-41ed-83f4-97be242c8f20 29f6c1db-86da-48c5-9fdb-f2b67b1f44da 1; powercfg -setactive scheme_current; Write-Output "Sleep enabled"})");
// kUsbOff differs from kUsbOn only in the final value and the echoed word. A rule keyed on either
// whole script therefore never matches the other.
const QString kUsbOff = QStringLiteral(
    R"(& {powercfg -setacvalueindex scheme_current 2a737441-1930-4402-8d77-b2bebba308a3 d4e98f31-5ffe-4ce1-be31-1b38b384c009 0; powercfg -setactive scheme_current; Write-Output "USB Selective Suspend disabled"})");
const QString kUsbOn = QStringLiteral(
    R"(& {powercfg -setacvalueindex scheme_current 2a737441-1930-4402-8d77-b2bebba308a3 d4e98f31-5ffe-4ce1-be31-1b38b384c009 1; powercfg -setactive scheme_current; Write-Output "USB Selective Suspend enabled"})");
// The registry keys in the order the service tries them. The disableUsbSelectiveSuspend rows
// expect the search to stop at the first key that answers SUCCESS.
const QStringList kPaths = {
    QStringLiteral(R"(HKLM:\SYSTEM\CurrentControlSet\Services\USB\PowerSettings)"),
    QStringLiteral(
        R"(HKLM:\SYSTEM\CurrentControlSet\Control\Power\PowerSettings\2a737441-1930-4402-8d77-b2bebba308a3\d4e98f31-5ffe-4ce1-be31-1b38b384c009)"),
    QStringLiteral(
        R"(HKLM:\SYSTEM\CurrentControlSet\Control\Power\PowerSettings\2a737441-1930-4402-8d77-b2bebba308a3)"),
};

// Builds the script expected for kPaths[path]. It sets Attributes to 0 when the key exists and
// prints "PATH_NOT_FOUND" otherwise. `path` is an index from 0 to 2, and it must match
// registryScript's text exactly, because the runner's rules are keyed on it.
QString registry(int path)
{
    const QString p = kPaths.at(path);
    return QStringLiteral(R"(& {if (Test-Path ")") + p +
           QStringLiteral(R"(") { Set-ItemProperty -Path ")") + p +
           QStringLiteral(
               R"(" -Name "Attributes" -Value 0 -ErrorAction Stop; Write-Output "SUCCESS"; } else { Write-Output "PATH_NOT_FOUND"; }})");
}

// Shorthand for one runner answer. An omitted `err` means an empty standard error.
ProcessOutcome outcome(int exitCode, const char *out, const char *err = "")
{
    return {exitCode, QString::fromLatin1(out), QString::fromLatin1(err)};
}

// logind's manager as far as the inhibitor uses it: records each Inhibit call and answers the
// write end of a fresh pipe, keeping the read end to tell when every copy was closed.
class RecordingLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // One entry per Inhibit call, in order, each holding what, who, why and mode.
    QList<QStringList> calls;
    // The read end of each granted pipe. A refused call, or a failed pipe2, adds a call but no
    // read end, so indices here only line up with calls while every call has been granted.
    QList<int> readEnds;
    // When set, Inhibit answers the AccessDenied D-Bus error instead of a descriptor.
    bool refuse = false;

    // Only the read ends belong to this object. The write ends went to whoever received them.
    ~RecordingLogind() override
    {
        for (int fd : std::as_const(readEnds))
            ::close(fd);
    }

    // Whether the lock of call `index` is still held by someone (its pipe has a writer).
    bool held(int index) const
    {
        // A poll with zero timeout. With a writer still open and nothing written, it returns 0.
        // Once every copy of the write end is closed, the read end reports a hang-up and poll
        // returns 1. An error, -1, also reads as not held.
        pollfd p{readEnds.at(index), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public Q_SLOTS:
    // Exported through ExportAllSlots, so its name and four string arguments form the D-Bus method
    // that the inhibitor calls.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        calls.append({what, who, why, mode});
        if (refuse) {
            // sendErrorReply, valid only while a D-Bus call is being handled, replaces the normal
            // reply. The empty descriptor returned below is then not sent.
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Permission denied"));
            return QDBusUnixFileDescriptor();
        }
        int ends[2];
        // O_CLOEXEC keeps both ends out of any program the process starts, where an inherited
        // write end would keep the lock looking held.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        readEnds.append(ends[0]);
        // The wrapper holds its own duplicate, so the original must be closed. Otherwise this test
        // object itself would stay a writer and held() could never turn false.
        QDBusUnixFileDescriptor answer(ends[1]); // a duplicate
        ::close(ends[1]);
        return answer;
    }
};

} // namespace

// init() gives each test function a fresh recording runner and the PowerShell facility. Only
// inhibitorOnAPrivateBus starts the private bus.
class TestPowerManagement : public QObject
{
    Q_OBJECT

    RecordingProcessRunner *_runner = nullptr;
    // Lives as long as the test object, so a bus started in one test function is not torn down
    // mid-test.
    PrivateBus _bus;

    // Gives the test empty call and rule lists by deleting the old runner and installing a new one
    // as the process-wide instance.
    void useRunner()
    {
        delete _runner;
        _runner = new RecordingProcessRunner;
        platform::ProcessRunner::setInstance(_runner);
    }

private Q_SLOTS:
    void init()
    {
        useRunner();
        // Resets the service's state and facility between test functions. The "never prevented"
        // row of allowSleep depends on starting unprevented.
        PowerManagementService::resetForTesting(PowerManagementService::Facility::PowerShell);
    }

    void cleanupTestCase()
    {
        // The instance is cleared before the runner is deleted, so no global pointer outlives it.
        platform::ProcessRunner::setInstance(nullptr);
        delete _runner;
    }

    // The other tests build their expectations from these local constants. Changing a service
    // script therefore means changing its copy here too.
    void scriptsAreTheFixedOnes()
    {
        QCOMPARE(PowerManagementService::kSleepOffScript, kSleepOff);
        QCOMPARE(PowerManagementService::kSleepOnScript, kSleepOn);
        QCOMPARE(UsbPowerManagementService::kUsbOffScript, kUsbOff);
        QCOMPARE(UsbPowerManagementService::kUsbOnScript, kUsbOn);
        QCOMPARE(UsbPowerManagementService::kRegistryPaths, kPaths);
        for (int i = 0; i < kPaths.size(); ++i)
            QCOMPARE(UsbPowerManagementService::registryScript(kPaths.at(i)), registry(i));
    }

    void preventSleep_data()
    {
        // Columns: the runner's answer to the sleep-off script (nullopt: powershell cannot start),
        // the expected result and remembered state, and a substring the log must contain.
        QTest::addColumn<std::optional<ProcessOutcome>>("answer");
        QTest::addColumn<bool>("prevented");
        QTest::addColumn<QString>("printed");
        QTest::newRow("clean") << std::make_optional(outcome(0, "Sleep disabled\r\n")) << true
                               << "Power request activated";
        // Exit code 0 is not enough. Standard error mentioning an error fails in either case, and
        // so does exit code 1 with no output at all.
        QTest::newRow("error in standard error")
            << std::make_optional(outcome(0, "Sleep disabled", "powercfg : An error occurred"))
            << false << "Power request failed";
        QTest::newRow("ERROR in capitals")
            << std::make_optional(outcome(0, "", "ERROR: access denied")) << false
            << "Power request failed";
        QTest::newRow("exit code 1, quiet")
            << std::make_optional(outcome(1, "")) << false << "Power request failed";
        // The expected text embeds the exception as PlatformException(code, message), as thrown by
        // a rule without an outcome.
        QTest::newRow("powershell missing")
            << std::optional<ProcessOutcome>() << false
            << "Error setting power request: PlatformException(start_failed, Cannot start "
               "powershell)";
    }

    void preventSleep()
    {
        QFETCH(std::optional<ProcessOutcome>, answer);
        QFETCH(bool, prevented);
        QFETCH(QString, printed);
        // "Sleep disabled" appears only in kSleepOff, so only that script gets `answer`.
        _runner->answer(QStringLiteral("Sleep disabled"), answer);
        LogLines log;
        // The log is captured from here on, so only this call's messages count.
        QCOMPARE(awaitTask(PowerManagementService::preventSleep()), prevented);
        QCOMPARE(PowerManagementService::isSleepPrevented(), prevented);
        QVERIFY2(log.has(printed), qPrintable(log.all()));
        QCOMPARE(_runner->calls.size(), 1);
        QCOMPARE(_runner->calls.first().program, QStringLiteral("powershell"));
        QCOMPARE(_runner->calls.first().arguments,
                 (QStringList{QStringLiteral("-Command"), kSleepOff}));

        // Once prevented, again answers at once; otherwise the next call runs it again.
        QCOMPARE(awaitTask(PowerManagementService::preventSleep()), prevented);
        // In the "clean" row, the second call answers from the remembered state and the call count
        // stays 1. In any failing row, the script runs again and the count becomes 2.
        QCOMPARE(_runner->calls.size(), prevented ? 1 : 2);
    }

    void allowSleep_data()
    {
        // preventedFirst runs a successful preventSleep first. sleepOnRuns decides whether the
        // sleep-on script can start. `scripts` is every script run, in order.
        QTest::addColumn<bool>("preventedFirst");
        QTest::addColumn<bool>("sleepOnRuns");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<bool>("preventedAfter");
        QTest::newRow("never prevented: nothing runs")
            << false << true << true << QStringList() << false;
        QTest::newRow("prevented: sleep-on runs")
            << true << true << true << QStringList{kSleepOff, kSleepOn} << false;
        // When sleep-on cannot start, allowSleep answers false and the state stays prevented.
        QTest::newRow("prevented, powershell gone: stays prevented")
            << true << false << false << QStringList{kSleepOff, kSleepOn} << true;
    }

    void allowSleep()
    {
        QFETCH(bool, preventedFirst);
        QFETCH(bool, sleepOnRuns);
        QFETCH(bool, answer);
        QFETCH(QStringList, scripts);
        QFETCH(bool, preventedAfter);
        // Both rules are set in every row. In the "never prevented" row neither is used, which the
        // empty scripts list confirms.
        _runner->answer(QStringLiteral("Sleep disabled"), outcome(0, "Sleep disabled"));
        _runner->answer(QStringLiteral("Sleep enabled"),
                        sleepOnRuns ? std::make_optional(outcome(0, "Sleep enabled"))
                                    : std::nullopt);
        if (preventedFirst)
            QVERIFY(awaitTask(PowerManagementService::preventSleep()));
        LogLines log;
        QCOMPARE(awaitTask(PowerManagementService::allowSleep()), answer);
        QCOMPARE(_runner->scripts(), scripts);
        QCOMPARE(PowerManagementService::isSleepPrevented(), preventedAfter);
        // The log is checked only when there was something to clear. The unprevented row makes no
        // claim about messages.
        if (preventedFirst)
            QVERIFY(log.has(answer ? QStringLiteral("Power request cleared")
                                   : QStringLiteral("Error clearing power request: ")));
    }

    void disableUsbSelectiveSuspend_data()
    {
        // Both lists hold indices into kPaths.
        QTest::addColumn<QList<int>>("present"); // registry paths that exist
        QTest::addColumn<QList<int>>("refused"); // of those, where the write is refused
        QTest::addColumn<bool>("pathOneStarts"); // false: the first run cannot start
        QTest::addColumn<std::optional<platform::ProcessOutcome>>("usbOff"); // nullopt: no start
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("disabled");
        // The trailing CRLF mirrors powershell's line ending.
        const auto usbOffDone = std::optional(outcome(0, "USB Selective Suspend disabled\r\n"));
        QTest::newRow("path 1 present")
            << QList<int>{0} << QList<int>{} << true << usbOffDone << QStringList{registry(0)}
            << "USB Selective Suspend disabled using path: " + kPaths.at(0) << true;
        // Path 0 has no rule, so the default answer, PATH_NOT_FOUND, moves the search on. Path 1
        // answers SUCCESS, and kUsbOff never runs.
        QTest::newRow("path 1 absent, path 2 present")
            << QList<int>{1} << QList<int>{} << true << usbOffDone
            << QStringList{registry(0), registry(1)}
            << "USB Selective Suspend disabled using path: " + kPaths.at(1) << true;
        QTest::newRow("all absent: the power scheme")
            << QList<int>{} << QList<int>{} << true << usbOffDone
            << QStringList{registry(0), registry(1), registry(2), kUsbOff}
            << "USB Selective Suspend disabled" << true;
        // A refused write gives exit code 1, an error and no SUCCESS. After all three keys are
        // refused, the power scheme is used.
        QTest::newRow("write refused everywhere: the power scheme")
            << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << true << usbOffDone
            << QStringList{registry(0), registry(1), registry(2), kUsbOff}
            << "USB Selective Suspend disabled" << true;
        // A start failure on one key is logged and the search goes on to the next, instead of
        // giving up.
        QTest::newRow("first run fails to start, path 2 present")
            << QList<int>{1} << QList<int>{} << false << usbOffDone
            << QStringList{registry(0), registry(1)}
            << "Error trying path " + kPaths.at(0) +
                   ": PlatformException(start_failed, Cannot start powershell)"
            << true;
        // When the power scheme itself fails, its standard error is logged and the result is
        // false.
        QTest::newRow("power scheme refused: not disabled")
            << QList<int>{} << QList<int>{} << true
            << std::optional(outcome(1, "", "powercfg : Access is denied."))
            << QStringList{registry(0), registry(1), registry(2), kUsbOff}
            << "powercfg : Access is denied." << false;
        QTest::newRow("power scheme cannot start: not disabled")
            << QList<int>{} << QList<int>{} << true << std::optional<platform::ProcessOutcome>()
            << QStringList{registry(0), registry(1), registry(2), kUsbOff}
            << "Error disabling USB selective suspend: " << false;
    }

    void disableUsbSelectiveSuspend()
    {
        QFETCH(QList<int>, present);
        QFETCH(QList<int>, refused);
        QFETCH(bool, pathOneStarts);
        QFETCH(std::optional<platform::ProcessOutcome>, usbOff);
        QFETCH(QStringList, scripts);
        QFETCH(QString, printed);
        QFETCH(bool, disabled);
        // The first matching rule answers, so this must be added before any other rule for
        // registry(0).
        if (!pathOneStarts)
            _runner->answer(registry(0), std::nullopt);
        for (int path : std::as_const(present)) {
            // A refused write stops the script with an error before "SUCCESS".
            _runner->answer(registry(path),
                            refused.contains(path)
                                ? outcome(1, "",
                                          "Set-ItemProperty : Requested registry access "
                                          "is not allowed.")
                                : outcome(0, "SUCCESS\r\n"));
        }
        // Every row sets the kUsbOff rule. Rows that stop at a key show through `scripts` that it
        // went unused.
        _runner->answer(kUsbOff, usbOff);
        LogLines log;
        QCOMPARE(awaitTask(UsbPowerManagementService::disableUsbSelectiveSuspend()), disabled);
        QCOMPARE(_runner->scripts(), scripts);
        QVERIFY2(log.has(printed), qPrintable(log.all()));
    }

    void enableUsbSelectiveSuspend()
    {
        // No rule matches yet, so the default answer serves. Only the script that ran is checked.
        awaitTask(UsbPowerManagementService::enableUsbSelectiveSuspend());
        QCOMPARE(_runner->scripts(), QStringList{kUsbOn});
        // Now the script cannot start. The call still completes and only logs an error, so the
        // exception does not reach the test.
        _runner->answer(kUsbOn, std::nullopt);
        LogLines log;
        awaitTask(UsbPowerManagementService::enableUsbSelectiveSuspend());
        QVERIFY(log.has(QStringLiteral("Error enabling USB selective suspend: ")));
    }

    // Without powershell (the desktop's inhibitor is the facility) the setting does not exist:
    // no script runs, and the first call of the run says so once.
    void usbSuspendIsAWindowsSetting()
    {
        // The facility is switched after init, so the recording runner must stay untouched.
        PowerManagementService::resetForTesting(PowerManagementService::Facility::DesktopInhibitor);
        LogLines log;
        // Three rounds of disable and enable, six calls in all, yet the message may appear only
        // once. Disabling still answers true each time.
        for (int signIn = 0; signIn < 3; ++signIn) {
            QVERIFY(awaitTask(UsbPowerManagementService::disableUsbSelectiveSuspend()));
            awaitTask(UsbPowerManagementService::enableUsbSelectiveSuspend());
        }
        QVERIFY(_runner->scripts().isEmpty());
        QCOMPARE(log.count("USB selective suspend is a Windows power setting: nothing to change "
                           "on this system"),
                 1);
        // Having nothing to change is not treated as an error.
        QCOMPARE(log.count("Error"), 0);
    }

    // The runner the desk uses, on this system's programs: a missing program fails to start at
    // once; a real one answers its exit code and both outputs.
    void systemRunner()
    {
        // The real runner, not the recorded instance. It needs sh and printf on this system.
        platform::SystemProcessRunner runner;
        QString code;
        // Failing to start surfaces as an exception through the awaited task, with code
        // start_failed.
        try {
            awaitTask(runner.run(QStringLiteral("kivora-no-such-program"), {}));
        } catch (const platform::PlatformException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("start_failed"));
        // A non-zero exit is an outcome, not an exception. Standard output and standard error come
        // back separately.
        const ProcessOutcome done = awaitTask(runner.run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; "
                                                                        "exit 3")}));
        QCOMPARE(done.exitCode, 3);
        QCOMPARE(done.standardOutput, QStringLiteral("out\n"));
        QCOMPARE(done.standardError, QStringLiteral("err\n"));
        // The arguments reach the program as they are: no shell reads them.
        const ProcessOutcome echoed = awaitTask(
            runner.run(QStringLiteral("printf"), {QStringLiteral("%s"), QStringLiteral("a; b")}));
        // printf with "%s" prints its argument unchanged and without a newline. A shell would have
        // split it at the semicolon.
        QCOMPARE(echoed.standardOutput, QStringLiteral("a; b"));
    }

    void inhibitorOnAPrivateBus()
    {
        // The test is skipped, not failed, where no dbus-daemon exists.
        if (!PrivateBus::available())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(_bus.start());
        const QString address = _bus.address();
        // The inhibitor is built with the same connection name, "desk", and reaches the bus
        // through it.
        QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("desk")).isConnected());
        platform::SleepInhibitor inhibitor(QStringLiteral("desk"));
        platform::SleepInhibitor::setInstance(&inhibitor);
        // Set after the instance is installed, so preventSleep goes to logind rather than to
        // powershell.
        PowerManagementService::resetForTesting(PowerManagementService::Facility::DesktopInhibitor);

        {
            // No logind on the bus: printed, not prevented.
            LogLines log;
            // With no logind registered yet, the failure carries the code "unavailable".
            QVERIFY(!awaitTask(PowerManagementService::preventSleep()));
            QVERIFY(log.has(QStringLiteral("Error setting power request: PlatformException("
                                           "unavailable")));
        }

        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        RecordingLogind logind;
        // Object path and service name are the ones the inhibitor addresses. ExportAllSlots
        // exposes Inhibit.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));

        QVERIFY(awaitTask(PowerManagementService::preventSleep()));
        QVERIFY(PowerManagementService::isSleepPrevented());
        QCOMPARE(logind.calls.size(), 1);
        // The inhibitor asks to block idle and sleep, with mode "block".
        QCOMPARE(
            logind.calls.first(),
            (QStringList{QStringLiteral("idle:sleep"), QStringLiteral("Kivora"),
                         QStringLiteral("The front desk reads passes"), QStringLiteral("block")}));
        // isHeld on the desk's side and held(0) on logind's side together show that the descriptor
        // arrived and is being kept open.
        QVERIFY(inhibitor.isHeld());
        QVERIFY(logind.held(0));
        // Prevented already: logind is not asked again.
        QVERIFY(awaitTask(PowerManagementService::preventSleep()));
        QCOMPARE(logind.calls.size(), 1);
        // Under this facility, no powershell script runs at all.
        QVERIFY(_runner->calls.isEmpty());

        QVERIFY(awaitTask(PowerManagementService::allowSleep()));
        QVERIFY(!PowerManagementService::isSleepPrevented());
        QVERIFY(!inhibitor.isHeld());
        // QTRY_VERIFY keeps the event loop running and rechecks until the inhibitor's copy of the
        // write end is closed, instead of checking once.
        QTRY_VERIFY(!logind.held(0));

        // logind refusing is a failure, not a lock.
        logind.refuse = true;
        LogLines log;
        // The refusal counts as a failure and adds a call but no read end.
        QVERIFY(!awaitTask(PowerManagementService::preventSleep()));
        QVERIFY(log.has(QStringLiteral("Error setting power request: PlatformException(failed, "
                                       "logind did not give a sleep inhibitor: "
                                       "org.freedesktop.DBus.Error.AccessDenied")));
        // A refused request leaves no lock behind on the desk's side.
        QVERIFY(!inhibitor.isHeld());

        // The instance is cleared before the stack inhibitor goes out of scope. Releasing the name
        // and both connections leaves the bus as it was found.
        platform::SleepInhibitor::setInstance(nullptr);
        service.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desk"));
    }
};

// QTEST_MAIN creates the application object that D-Bus and the event loops need. It runs each
// private slot in turn, calling init() before every test function.
QTEST_MAIN(TestPowerManagement)
#include "tst_power_management.moc"
