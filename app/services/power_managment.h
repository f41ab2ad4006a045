#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace platform {
struct ProcessOutcome;
}

// Keeps the desk awake: switches the system's sleep off while the preference asks for it.
//
// On Windows it sets the mains-power (AC) sleep idle timeout of the active power scheme with
// powercfg through `powershell -Command` (0 = never, 1 to give sleep back) and reapplies the
// scheme; battery settings are never touched and nothing is restored when the program ends. On
// Linux, which has no powershell, it holds logind's idle and sleep inhibitor lock instead
// (platform::SleepInhibitor::instance()), given back by allowSleep() and at the end of the run.
// The commands go through platform::ProcessRunner::instance().
//
// Class-wide operations only; UI thread.
class PowerManagementService
{
public:
    enum class Facility { PowerShell, DesktopInhibitor };

    // The scripts, exactly as passed after "-Command".
    static const QString kSleepOffScript;
    static const QString kSleepOnScript;

    // Answers true at once when sleep is already prevented in this run. Otherwise runs the
    // sleep-off script (or takes the inhibitor) and answers whether it succeeded: exit code 0
    // and no "error" (any case) in its standard error. Never throws.
    static QCoro::Task<bool> preventSleep();
    // Answers true at once when this run has not prevented sleep. Otherwise runs the sleep-on
    // script (or gives the inhibitor back); false only when the command could not be run, and
    // then sleep stays prevented. Never throws.
    static QCoro::Task<bool> allowSleep();

    // This run has switched sleeping off successfully.
    static bool isSleepPrevented();

    // The facility used: the desktop's inhibitor everywhere but on Windows.
    static Facility facility();
    // True the first time it is asked in this run: where there is no powershell, the USB
    // service says once that its setting is Windows' own.
    static bool firstUsbSuspendNotice();
    // Tests: chooses the facility and forgets the run's state (as at start).
    static void resetForTesting(Facility facility);

    // Whether a finished command counts as succeeded: exit code 0 and no "error" in any case in
    // its standard error.
    static bool succeeded(const platform::ProcessOutcome &outcome);
    // Prints a finished command's two outputs.
    static void printOutputs(const platform::ProcessOutcome &outcome);
    // Runs `powershell -Command script` through the process's runner; throws when it cannot run.
    static QCoro::Task<platform::ProcessOutcome> runScript(QString script);
};
