#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

class AppTheme;
class CardReaderProvider;
class LocalizationProvider;
class PowerPreferenceSignals;
class QButtonGroup;
class QLabel;
class QScrollArea;
class SettingsReaderCard;
class SettingsLinkCard;

namespace platform {
class PreferencesStore;
}
namespace toolkit {
class Card;
class ComboBox;
struct ComboItem;
class PageHeader;
class RadioButton;
class ToggleSwitch;
} // namespace toolkit

// The desk's settings page at "/settings": the reader card, the scan notifications and their
// sounds, the link to the message-channel preferences, the power switches, the language and the
// theme. Every setting it writes goes to the local preferences store, where the scanning path
// reads it. Reads everything again each time it is made; keeps no subscriptions beyond its own
// lifetime and drops results that end after it is gone. UI thread.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    // What the page talks to; none owned, each must outlive the page. Null members get the
    // application's own: the root's reader manager, the process's preferences store, the root
    // window's language (looked up when a language is chosen; without a root the chooser only
    // follows), the process's theme and power signals.
    struct Services
    {
        CardReaderProvider *reader = nullptr;
        platform::PreferencesStore *preferences = nullptr;
        LocalizationProvider *localization = nullptr;
        AppTheme *theme = nullptr;
        PowerPreferenceSignals *power = nullptr;
    };

    // The values the page starts with, before the stored ones are read.
    struct State
    {
        bool showNotifications = true;
        bool bringToForeground = false;
        bool preventSystemSleep = false;
        bool preventUsbSleep = false;
        QString validPassSound = QStringLiteral("reminder");
        QString invalidPassSound = QStringLiteral("call8");
    };

    explicit SettingsScreen(QWidget *parent = nullptr);
    explicit SettingsScreen(Services services, QWidget *parent = nullptr);

    // The 25 notification sounds: stored value and shown text (the same in both languages).
    static QList<toolkit::ComboItem> soundChoices();

    const State &state() const { return _state; }
    SettingsReaderCard *readerCard() const { return _readerCard; }
    toolkit::ToggleSwitch *notificationsSwitch() const { return _notificationsSwitch; }
    toolkit::ToggleSwitch *foregroundSwitch() const { return _foregroundSwitch; }
    QWidget *soundChoosers() const { return _sounds; }
    toolkit::ComboBox *validSoundChooser() const { return _validSound; }
    toolkit::ComboBox *invalidSoundChooser() const { return _invalidSound; }
    SettingsLinkCard *messagePreferencesCard() const { return _messageCard; }
    toolkit::ToggleSwitch *systemSleepSwitch() const { return _sleepSwitch; }
    toolkit::ToggleSwitch *usbSleepSwitch() const { return _usbSwitch; }
    toolkit::ComboBox *languageChooser() const { return _language; }
    toolkit::RadioButton *themeButton(int mode) const;
    QList<QWidget *> cards() const { return _cards; }

    // The handlers of the controls; each stores its preference as the page's controls do.
    QCoro::Task<> setShowNotifications(bool on);
    QCoro::Task<> setBringToForeground(bool on);
    QCoro::Task<> setValidPassSound(QString sound);
    QCoro::Task<> setInvalidPassSound(QString sound);
    QCoro::Task<> setPreventSystemSleep(bool on);
    QCoro::Task<> setPreventUsbSleep(bool on);
    QCoro::Task<> chooseLanguage(QString languageCode);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_buildNotificationsCard();
    QWidget *_buildMessagePreferencesCard();
    QWidget *_buildPowerCard();
    QWidget *_buildLanguageCard();
    QWidget *_buildThemeCard();
    QWidget *_addCard(QWidget *card);
    // A card with its title (an English catalogue text) and the given spacing.
    toolkit::Card *_newCard(const char *name, const char *title, int spacing);
    // Stores the preference, then (when the page still exists) runs show and shows the state.
    QCoro::Task<> _storeThenShow(QString key, QVariant value, std::function<void()> show);
    // Shows the switch's new value, stores it, then asks the power services.
    QCoro::Task<> _switchPower(QString key, bool on, bool State::*field,
                               void (PowerPreferenceSignals::*request)(bool));

    void _loadSettings();
    void _showState();
    void _showLocale();
    void _showThemeMode();
    void _retranslate();
    void _applyWidthRule();
    LocalizationProvider *_localization() const;

    Services _services;
    State _state;
    bool _firmwareReadScheduled = false;

    toolkit::PageHeader *_header;
    QScrollArea *_scroll;
    QWidget *_column;
    QList<QWidget *> _cards;
    QList<std::pair<QLabel *, const char *>> _texts;
    SettingsReaderCard *_readerCard;
    toolkit::ToggleSwitch *_notificationsSwitch = nullptr;
    toolkit::ToggleSwitch *_foregroundSwitch = nullptr;
    QWidget *_sounds = nullptr;
    toolkit::ComboBox *_validSound = nullptr;
    toolkit::ComboBox *_invalidSound = nullptr;
    SettingsLinkCard *_messageCard = nullptr;
    toolkit::ToggleSwitch *_sleepSwitch = nullptr;
    toolkit::ToggleSwitch *_usbSwitch = nullptr;
    toolkit::ComboBox *_language = nullptr;
    QButtonGroup *_themeGroup = nullptr;
    QList<toolkit::RadioButton *> _themeButtons;
    bool _listensToLocale = false;
};
