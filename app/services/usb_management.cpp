/*
 * Switches USB selective suspend through fixed PowerShell scripts, run by
 * PowerManagementService::runScript. Disabling tries each registry path in order and stops at the
 * first script that exits with 0 and prints "SUCCESS". Only when none does, it runs the powercfg
 * script and reports that script's outcome. Enabling runs only the powercfg script. Both return
 * early, doing nothing, when the power facility is not PowerShell.
 */
#include "services/usb_management.h"

#include "platform/power/process_runner.h"
#include "services/pass_api_request.h"
#include "services/power_managment.h"

#include <QDebug>

// Tried in this order by disableUsbSelectiveSuspend().
const QStringList UsbPowerManagementService::kRegistryPaths = {
    QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\USB\\PowerSettings"),
    QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\"
                   "2a737441-1930-4402-8d77-b2bebba308a3\\d4e98f31-5ffe-4ce1-be31-1b38b384c009"),
    QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\"
                   "2a737441-1930-4402-8d77-b2bebba308a3"),
};

const QString UsbPowerManagementService::kUsbOffScript = QStringLiteral(
    "& {powercfg -setacvalueindex scheme_current 2a737441-1930-4402-8d77-b2bebba308a3 "
    "d4e98f31-5ffe-4ce1-be31-1b38b384c009 0; powercfg -setactive scheme_current; Write-Output "
    "\"USB Selective Suspend disabled\"}");
// Same command as kUsbOffScript apart from the value it sets and the text it prints.
const QString UsbPowerManagementService::kUsbOnScript = QStringLiteral(
    "& {powercfg -setacvalueindex scheme_current 2a737441-1930-4402-8d77-b2bebba308a3 "
    "d4e98f31-5ffe-4ce1-be31-1b38b384c009 1; powercfg -setactive scheme_current; Write-Output "
    "\"USB Selective Suspend enabled\"}");

// QString::arg replaces both %1 markers with the same path.
QString UsbPowerManagementService::registryScript(const QString &path)
{
    // -ErrorAction Stop: a refused write (no administrator rights) ends the block before
    // "SUCCESS" is written, so that the power-scheme command still follows.
    return QStringLiteral("& {if (Test-Path \"%1\") { Set-ItemProperty -Path \"%1\" -Name "
                          "\"Attributes\" -Value 0 -ErrorAction Stop; Write-Output \"SUCCESS\"; "
                          "} else { Write-Output \"PATH_NOT_FOUND\"; }}")
        .arg(path);
}

namespace {

// Where there is no powershell the setting does not exist: said once a run, and nothing is run.
bool isWindowsSetting()
{
    // firstUsbSuspendNotice() decides whether this call logs; any other facility still answers
    // false.
    if (PowerManagementService::facility() == PowerManagementService::Facility::PowerShell)
        return true;
    if (PowerManagementService::firstUsbSuspendNotice())
        qInfo().noquote() << "USB selective suspend is a Windows power setting: nothing to change "
                             "on this system";
    return false;
}

} // namespace

QCoro::Task<bool> UsbPowerManagementService::disableUsbSelectiveSuspend()
{
    if (!isWindowsSetting())
        co_return true;
    QString failure;
    try {
        for (const QString &path : kRegistryPaths) {
            try {
                auto running = PowerManagementService::runScript(registryScript(path));
                const platform::ProcessOutcome outcome = co_await std::move(running);
                // Both checks are needed: "PATH_NOT_FOUND" also exits with 0, and that moves on to
                // the next path.
                if (outcome.exitCode == 0 &&
                    outcome.standardOutput.contains(QLatin1String("SUCCESS"))) {
                    qInfo().noquote() << "USB Selective Suspend disabled using path: " + path;
                    co_return true;
                }
            } catch (const std::exception &e) {
                qWarning().noquote()
                    << "Error trying path " + path + ": " + PassApiRequest::failureText(e);
            }
        }
        // Reached only when no registry path was written. An exception from this run goes to the
        // outer catch and yields false.
        auto running = PowerManagementService::runScript(kUsbOffScript);
        const platform::ProcessOutcome outcome = co_await std::move(running);
        PowerManagementService::printOutputs(outcome);
        co_return PowerManagementService::succeeded(outcome);
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error disabling USB selective suspend: " + failure;
    co_return false;
}

QCoro::Task<> UsbPowerManagementService::enableUsbSelectiveSuspend()
{
    if (!isWindowsSetting())
        co_return;
    QString failure;
    try {
        // Nothing is checked beyond printing the outputs; only a thrown failure is logged.
        auto running = PowerManagementService::runScript(kUsbOnScript);
        const platform::ProcessOutcome outcome = co_await std::move(running);
        PowerManagementService::printOutputs(outcome);
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "Error enabling USB selective suspend: " + failure;
}
