#include "services/power_preference_signals.h"

const QString PowerPreferenceSignals::preventSystemSleepKey = QStringLiteral("preventSystemSleep");
const QString PowerPreferenceSignals::preventUsbSleepKey = QStringLiteral("preventUsbSleep");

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
