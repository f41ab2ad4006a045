/*
 * Turns the desk's two power preferences into calls on the power services. The request methods
 * only emit a signal, and nothing runs until connectPowerServices() has linked both signals,
 * through context, to the two helper coroutines. Each coroutine picks the service call from the
 * flag, waits for it, and logs a failure rather than passing it on. Requests made before that
 * connection, or after context is destroyed, start no command.
 */
#include "services/power_preference_signals.h"

#include "services/pass_api_request.h"
#include "services/power_managment.h"
#include "services/usb_management.h"
#include "toolkit/coro.h"

#include <QDebug>

namespace {

// Picks preventSleep() or allowSleep() from the flag, then awaits it; a false result is only
// logged.
QCoro::Task<> applySystemSleepPrevention(bool on)
{
    // Both calls report failure as false and never throw.
    auto applying =
        on ? PowerManagementService::preventSleep() : PowerManagementService::allowSleep();
    if (!co_await std::move(applying))
        qWarning().noquote() << (on ? "Error applying system sleep prevention"
                                    : "Error allowing system sleep");
}

// The header says both USB calls never throw; the catch still turns anything thrown by either
// branch into the same log line. Only the disabling branch has a bool result to check.
QCoro::Task<> applyUsbSleepPrevention(bool on)
{
    try {
        if (on) {
            auto disabling = UsbPowerManagementService::disableUsbSelectiveSuspend();
            if (!co_await std::move(disabling))
                qWarning().noquote() << "Error applying USB sleep prevention";
        } else {
            auto enabling = UsbPowerManagementService::enableUsbSelectiveSuspend();
            // enableUsbSelectiveSuspend() has no result, so its failures show only in that
            // service's own log.
            co_await std::move(enabling);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error applying USB sleep prevention: " +
                                    PassApiRequest::failureText(e);
    }
}

} // namespace

const QString PowerPreferenceSignals::preventSystemSleepKey = QStringLiteral("preventSystemSleep");
const QString PowerPreferenceSignals::preventUsbSleepKey = QStringLiteral("preventUsbSleep");

// Allocated once on first use and never deleted, so the reference stays valid until the process
// ends.
PowerPreferenceSignals &PowerPreferenceSignals::instance()
{
    static auto *hub = new PowerPreferenceSignals;
    return *hub;
}

PowerPreferenceSignals::PowerPreferenceSignals(QObject *parent)
    : QObject(parent)
{}

void PowerPreferenceSignals::requestSystemSleepPrevention(bool on)
{
    Q_EMIT systemSleepPreventionRequested(on);
}

void PowerPreferenceSignals::requestUsbSleepPrevention(bool on)
{
    Q_EMIT usbSleepPreventionRequested(on);
}

void PowerPreferenceSignals::connectPowerServices(QObject *context)
{
    // Using context as the receiver ends both connections when context is destroyed. Each request
    // starts a fresh task tied to context instead of blocking the emitter.
    connect(this, &PowerPreferenceSignals::systemSleepPreventionRequested, context,
            [context](bool on) { toolkit::launch(context, applySystemSleepPrevention(on)); });
    connect(this, &PowerPreferenceSignals::usbSleepPreventionRequested, context,
            [context](bool on) { toolkit::launch(context, applyUsbSleepPrevention(on)); });
}
