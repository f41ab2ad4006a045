#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// Keeps the reader's USB port powered: switches USB selective suspend of the active power scheme
// (mains power only) off and on through `powershell -Command`. Disabling first tries the
// registry's "Attributes" value under three known paths and stops at the first that was written;
// only when none was, it sets the power scheme's setting with powercfg. Enabling sets the power
// scheme's setting only and leaves the registry as it is.
//
// USB selective suspend is a setting of Windows' power schemes: with the desktop's inhibitor as
// the power facility (Linux) nothing is run; the first call of the run says so in the log, the
// later ones say nothing. The commands go through platform::ProcessRunner::instance(); only the
// fixed scripts below are ever run. Class-wide operations only; UI thread; they never throw.
class UsbPowerManagementService
{
public:
    static const QStringList kRegistryPaths;
    static const QString kUsbOffScript;
    static const QString kUsbOnScript;

    // The registry script for one of kRegistryPaths. It prints "SUCCESS" only when the value
    // was written (a failed write stops the script), "PATH_NOT_FOUND" when the path is absent.
    static QString registryScript(const QString &path);

    // True when a registry value was written or the power-scheme command ran without an error,
    // and where the setting does not exist (nothing to disable); every failure is printed.
    static QCoro::Task<bool> disableUsbSelectiveSuspend();
    static QCoro::Task<> enableUsbSelectiveSuspend();
};
