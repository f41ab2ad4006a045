#pragma once

#include <QObject>
#include <QString>

// Where the desk's two power preferences meet the power services. The settings screen stores
// "preventSystemSleep" or "preventUsbSleep" in the preferences store first, then calls the
// matching request here; the power services connect to the signals once and run their command
// without the caller waiting (on: prevent sleep / disable USB selective suspend; off: allow sleep
// / enable it). A request nobody listens to changes nothing but the stored preference, which the
// shell applies again at its next start.
//
// One process-wide instance (instance()), owned by this class and never destroyed; tests make
// their own. UI thread only; the signals are delivered synchronously.
class PowerPreferenceSignals : public QObject
{
    Q_OBJECT
public:
    // The preference keys, absent meaning on.
    static const QString preventSystemSleepKey;
    static const QString preventUsbSleepKey;

    static PowerPreferenceSignals &instance();

    explicit PowerPreferenceSignals(QObject *parent = nullptr);

    // Runs the power services on every request from now on, for context's life. Called once
    // per run by the application's root; a second call would run each request twice.
    void connectPowerServices(QObject *context);

    // Emit the matching signal with the new value.
    void requestSystemSleepPrevention(bool on);
    void requestUsbSleepPrevention(bool on);

Q_SIGNALS:
    // PowerManagementService.preventSleep() when on, allowSleep() when off.
    void systemSleepPreventionRequested(bool on);
    // UsbPowerManagementService.disableUsbSelectiveSuspend() when on,
    // enableUsbSelectiveSuspend() when off.
    void usbSleepPreventionRequested(bool on);
};
