// The settings page's state: the preference load and the handlers of its switches and choosers.
#include "screens/settings/settings_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"
#include "main/kivora.h"
#include "platform/preferences_store.h"
#include "screens/settings/settings_reader_card.h"
#include "services/power_preference_signals.h"
#include "theme.h"
#include "toolkit/combo_box.h"
#include "toolkit/radio_button.h"
#include "toolkit/toggle_switch.h"

#include <QButtonGroup>
#include <QPointer>
#include <QSignalBlocker>

namespace {

// Keys in the preferences store that this page writes; the two power keys are
// PowerPreferenceSignals' own constants instead.
const QString kShowNotifications = QStringLiteral("showNotifications");
const QString kBringToForeground = QStringLiteral("bringToForeground");
const QString kValidPassSound = QStringLiteral("validPassSound");
const QString kInvalidPassSound = QStringLiteral("invalidPassSound");
const QString kLocale = QStringLiteral("locale");

// Shows a value on a control with its signals blocked, so displaying a stored setting emits no
// change signal and does not run a handler as if the user had chosen it.
void showChecked(toolkit::ToggleSwitch *toggle, bool on)
{
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
}

void showValue(toolkit::ComboBox *chooser, const QString &value)
{
    const QSignalBlocker quiet(chooser);
    chooser->setValue(value);
}

} // namespace

// Fills the state from the store, with fallbacks for keys never written: notifications on, bring
// to foreground off, both power switches on, and the sounds "reminder" and "alarm6". A fresh store
// therefore shows these values, whatever State starts with. After that the reader card applies its
// own preferences and every control is shown.
void SettingsScreen::_loadSettings()
{
    // The store is loaded at its first use and answers from memory.
    const platform::PreferencesStore &store = *_services.preferences;
    _state.showNotifications = store.getBool(kShowNotifications).value_or(true);
    _state.bringToForeground = store.getBool(kBringToForeground).value_or(false);
    _state.preventSystemSleep =
        store.getBool(PowerPreferenceSignals::preventSystemSleepKey).value_or(true);
    _state.preventUsbSleep =
        store.getBool(PowerPreferenceSignals::preventUsbSleepKey).value_or(true);
    _state.validPassSound = store.getString(kValidPassSound).value_or(QStringLiteral("reminder"));
    _state.invalidPassSound = store.getString(kInvalidPassSound).value_or(QStringLiteral("alarm6"));
    _readerCard->applyPreferences();
    _showState();
}

void SettingsScreen::_showState()
{
    showChecked(_notificationsSwitch, _state.showNotifications);
    showChecked(_foregroundSwitch, _state.bringToForeground);
    showChecked(_sleepSwitch, _state.preventSystemSleep);
    showChecked(_usbSwitch, _state.preventUsbSleep);
    // The two sound choosers appear only while notifications are on.
    _sounds->setVisible(_state.showNotifications);
    showValue(_validSound, _state.validPassSound);
    showValue(_invalidSound, _state.invalidPassSound);
    _showThemeMode();
}

// The injected provider wins; otherwise the application's active one is used, and callers handle a
// null result.
LocalizationProvider *SettingsScreen::_localization() const
{
    if (_services.localization)
        return _services.localization;
    return LocalizationProvider::active();
}

// The chooser shows the provider's language code, else the language of the nearest localizations,
// else "en" when neither gives a code.
void SettingsScreen::_showLocale()
{
    QString code;
    if (LocalizationProvider *localization = _localization())
        code = localization->locale().canonicalLanguageCode();
    else if (const AppLocalizations *messages = AppLocalizations::of(this))
        code = messages->localeName();
    showValue(_language, code.isEmpty() ? QStringLiteral("en") : code);
}

void SettingsScreen::_showThemeMode()
{
    const QSignalBlocker quiet(_themeGroup);
    // The theme mode's integer value is the button id; a mode with no button leaves the group as
    // it was.
    if (QAbstractButton *button = _themeGroup->button(int(_services.theme->mode())))
        button->setChecked(true);
}

// Writes a bool when the variant holds a bool and text for anything else, then waits for the
// store. Only once the write completes and the page still exists does show update the state and
// _showState refresh every control. If the page was destroyed meanwhile, nothing is touched.
// Example: setValidPassSound("call8") calls setString, then sets validPassSound and redisplays the
// chooser.
QCoro::Task<> SettingsScreen::_storeThenShow(QString key, QVariant value,
                                             std::function<void()> show)
{
    QPointer<SettingsScreen> self(this);
    platform::PreferencesStore *preferences = _services.preferences;
    auto storing = value.typeId() == QMetaType::Bool
                       ? preferences->setBool(key, value.toBool())
                       : preferences->setString(key, value.toString());
    co_await std::move(storing);
    if (!self)
        co_return;
    show();
    _showState();
}

QCoro::Task<> SettingsScreen::setShowNotifications(bool on)
{
    return _storeThenShow(kShowNotifications, on, [this, on] { _state.showNotifications = on; });
}

QCoro::Task<> SettingsScreen::setBringToForeground(bool on)
{
    return _storeThenShow(kBringToForeground, on, [this, on] { _state.bringToForeground = on; });
}

QCoro::Task<> SettingsScreen::setValidPassSound(QString sound)
{
    return _storeThenShow(kValidPassSound, sound, [this, sound] { _state.validPassSound = sound; });
}

QCoro::Task<> SettingsScreen::setInvalidPassSound(QString sound)
{
    return _storeThenShow(kInvalidPassSound, sound,
                          [this, sound] { _state.invalidPassSound = sound; });
}

// Unlike _storeThenShow, the state changes before the store write, so the switch reflects the
// choice at once; the power request follows only after the write completes. The service pointer is
// copied first so it is still at hand after the await.
QCoro::Task<> SettingsScreen::_switchPower(QString key, bool on, bool State::*field,
                                           void (PowerPreferenceSignals::*request)(bool))
{
    PowerPreferenceSignals *power = _services.power;
    _state.*field = on;
    _showState();
    auto storing = _services.preferences->setBool(key, on);
    co_await std::move(storing);
    // The power service runs even when the page closed meanwhile: the choice was made.
    (power->*request)(on);
}

QCoro::Task<> SettingsScreen::setPreventSystemSleep(bool on)
{
    return _switchPower(PowerPreferenceSignals::preventSystemSleepKey, on,
                        &State::preventSystemSleep,
                        &PowerPreferenceSignals::requestSystemSleepPrevention);
}

QCoro::Task<> SettingsScreen::setPreventUsbSleep(bool on)
{
    return _switchPower(PowerPreferenceSignals::preventUsbSleepKey, on, &State::preventUsbSleep,
                        &PowerPreferenceSignals::requestUsbSleepPrevention);
}

// When there is no provider, the code is unsupported or that language is already in use,
// re-showing the locale puts the chooser back on the language actually in effect. Otherwise the
// canonical code is applied to the provider first and then stored under "locale".
QCoro::Task<> SettingsScreen::chooseLanguage(QString languageCode)
{
    LocalizationProvider *localization = _localization();
    const AppLocale chosen(languageCode);
    if (!localization || !LocalizationProvider::isSupported(chosen) ||
        localization->locale().canonicalLanguageCode() == chosen.canonicalLanguageCode()) {
        _showLocale();
        co_return;
    }
    platform::PreferencesStore *preferences = _services.preferences;
    localization->setLocale(AppLocale(chosen.canonicalLanguageCode()));
    auto storing = preferences->setString(kLocale, chosen.canonicalLanguageCode());
    co_await std::move(storing);
}
