/*
 * Keeps the system awake on request through one process-wide PowerState. preventSleep() and
 * allowSleep() use the facility stored there: they either take and release the desktop inhibitor,
 * or run the sleep-off or sleep-on script through runScript(), with the result judged by
 * succeeded() and logged by printOutputs(). Both return at once when the state already matches, so
 * repeated calls do nothing. Anything thrown by the inhibitor or the runner is caught, logged with
 * PassApiRequest::failureText and turned into a false result.
 */
#include "services/power_managment.h"

#include "models/log_text.h"
#include "platform/power/process_runner.h"
#include "platform/power/sleep_inhibitor.h"
#include "services/pass_api_request.h"

#include <QDebug>

namespace {

// Shared by every static member. The default facility is fixed at compile time, so only
// resetForTesting can change it.
struct PowerState
{
    bool isSleepPrevented = false;
    bool usbSuspendNoticeGiven = false;
#ifdef Q_OS_WIN
    PowerManagementService::Facility facility = PowerManagementService::Facility::PowerShell;
#else
    PowerManagementService::Facility facility = PowerManagementService::Facility::DesktopInhibitor;
#endif
};

PowerState &powerState()
{
    // Function-local static: created on first use, one instance for the whole process.
    static PowerState state;
    return state;
}

} // namespace

const QString PowerManagementService::kSleepOffScript = QStringLiteral(
    "& {powercfg -setacvalueindex scheme_current 238c9fa8-0aad-41ed-83f4-97be242c8f20 "
    "29f6c1db-86da-48c5-9fdb-f2b67b1f44da 0; powercfg -setactive scheme_current; Write-Output "
    "\"Sleep disabled\"}");
const QString PowerManagementService::kSleepOnScript = QStringLiteral(
    "& {powercfg -setacvalueindex scheme_current 238c9fa8-0aad-41ed-83f4-97be242c8f20 "
    "29f6c1db-86da-48c5-9fdb-f2b67b1f44da 1; powercfg -setactive scheme_current; Write-Output "
    "\"Sleep enabled\"}");

bool PowerManagementService::isSleepPrevented()
{
    return powerState().isSleepPrevented;
}

PowerManagementService::Facility PowerManagementService::facility()
{
    return powerState().facility;
}

bool PowerManagementService::firstUsbSuspendNotice()
{
    // Reads the flag and then sets it, so the first call answers true and every later call answers
    // false until resetForTesting.
    const bool first = !powerState().usbSuspendNoticeGiven;
    powerState().usbSuspendNoticeGiven = true;
    return first;
}

void PowerManagementService::resetForTesting(Facility facility)
{
    // Replaces the whole state, so both flags go back to false before the chosen facility is
    // stored.
    powerState() = PowerState();
    powerState().facility = facility;
}

bool PowerManagementService::succeeded(const platform::ProcessOutcome &outcome)
{
    // Example: exit code 0 with standard error "Error: access denied" counts as failed, because
    // the match ignores case. Exit code 0 with an empty standard error succeeds.
    return outcome.exitCode == 0 &&
           !outcome.standardError.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

void PowerManagementService::printOutputs(const platform::ProcessOutcome &outcome)
{
    // Both outputs pass through logSafeText and are printed even when empty.
    qInfo().noquote() << logSafeText(outcome.standardOutput.trimmed());
    qInfo().noquote() << logSafeText(outcome.standardError.trimmed());
}

QCoro::Task<platform::ProcessOutcome> PowerManagementService::runScript(QString script)
{
    return platform::ProcessRunner::instance()->run(QStringLiteral("powershell"),
                                                    {QStringLiteral("-Command"), script});
}

QCoro::Task<bool> PowerManagementService::preventSleep()
{
    PowerState &state = powerState();
    if (state.isSleepPrevented)
        co_return true;
    QString failure;
    try {
        if (state.facility == Facility::DesktopInhibitor) {
            platform::SleepInhibitor *inhibitor = platform::SleepInhibitor::instance();
            auto acquiring = inhibitor->acquire();
            co_await std::move(acquiring);
            // The result comes from isHeld() after acquiring, not from acquire() itself, so an
            // acquire that finishes without a lock leaves sleep allowed.
            state.isSleepPrevented = inhibitor->isHeld();
        } else {
            auto running = runScript(kSleepOffScript);
            const platform::ProcessOutcome outcome = co_await std::move(running);
            printOutputs(outcome);
            state.isSleepPrevented = succeeded(outcome);
        }
        qInfo().noquote() << QStringLiteral("Power request ") + (state.isSleepPrevented
                                                                     ? QStringLiteral("activated")
                                                                     : QStringLiteral("failed"));
        co_return state.isSleepPrevented;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // Reached only through the catch. Any throw from the inhibitor or the runner marks sleep as
    // not prevented.
    qWarning().noquote() << "Error setting power request: " + failure;
    state.isSleepPrevented = false;
    co_return false;
}

QCoro::Task<bool> PowerManagementService::allowSleep()
{
    PowerState &state = powerState();
    if (!state.isSleepPrevented)
        co_return true;
    QString failure;
    try {
        if (state.facility == Facility::DesktopInhibitor) {
            platform::SleepInhibitor::instance()->release();
        } else {
            auto running = runScript(kSleepOnScript);
            const platform::ProcessOutcome outcome = co_await std::move(running);
            printOutputs(outcome);
        }
        // Set once the release or the script run returned without throwing. The sleep-on script's
        // outcome is printed but never passed to succeeded(), so a non-zero exit still clears the
        // flag.
        state.isSleepPrevented = false;
        qInfo().noquote() << "Power request cleared";
        co_return true;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // The flag stays true here, so a later allowSleep() tries again.
    qWarning().noquote() << "Error clearing power request: " + failure;
    co_return false;
}
