/*
 * Builds the settings page: a header above a scroll area whose centred column holds the reader
 * card and five cards built here, in a fixed order. Service pointers the caller leaves null are
 * taken from the application singletons before any card is built, because the cards and listeners
 * use them. Translatable texts are collected as source strings in _texts and set again by
 * _retranslate on each language change. Switches and choosers start coroutines that store each
 * choice. The column width is recomputed on every resize and show, and the first show also hooks
 * the locale listener and schedules the firmware read.
 */
#include "screens/settings/settings_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"
#include "l10n/tr.h"
#include "main/kivora.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "screens/settings/settings_card_parts.h"
#include "screens/settings/settings_link_card.h"
#include "screens/settings/settings_reader_card.h"
#include "services/power_preference_signals.h"
#include "theme.h"
#include "toolkit/card.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/page_header.h"
#include "toolkit/radio_button.h"
#include "toolkit/router.h"
#include "toolkit/toggle_switch.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 24;
constexpr int kCardSpacing = 24;
// Below this window width, the card column fills the whole viewport width instead of four fifths
// of it.
constexpr int kNarrowWindow = 700;
// This is the route the message-preferences card opens through the page's router.
const QString kMessagePreferences = QStringLiteral("/settings/message-preferences");

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent)
    : SettingsScreen(Services{}, parent)
{}

// Any service the caller passes is used as given, and only null ones fall back to the singletons.
SettingsScreen::SettingsScreen(Services services, QWidget *parent)
    : QWidget(parent)
    , _services(services)
    , _header(new toolkit::PageHeader(QString(), this))
    , _scroll(new QScrollArea(this))
    , _column(new QWidget)
{
    if (!_services.reader)
        _services.reader = AppProviders::instance()->cardReader();
    if (!_services.preferences)
        _services.preferences = &platform::PreferencesStore::instance();
    if (!_services.theme)
        _services.theme = &AppTheme::instance();
    if (!_services.power)
        _services.power = &PowerPreferenceSignals::instance();
    setObjectName(QStringLiteral("SettingsScreen"));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 16, 0, 0);
    page->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(kMargin, 0, kMargin, 0);
    headerRow->addWidget(_header);
    page->addLayout(headerRow);
    page->addWidget(_scroll, 1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto *centred = new QHBoxLayout(content);
    centred->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    centred->addStretch(1);
    centred->addWidget(_column, 0, Qt::AlignTop);
    centred->addStretch(1);
    auto *cards = new QVBoxLayout(_column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(kCardSpacing);
    _scroll->setWidget(content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // The reader card is created without a parent. _addCard reparents it into the column, and the
    // order of the _addCard calls is the order on the page.
    _readerCard = new SettingsReaderCard(_services.reader, _services.preferences);
    _addCard(_readerCard);
    _addCard(_buildNotificationsCard());
    _addCard(_buildMessagePreferencesCard());
    _addCard(_buildPowerCard());
    _addCard(_buildLanguageCard());
    _addCard(_buildThemeCard());
    // The trailing stretch keeps the cards packed at the top when they are shorter than the
    // viewport.
    cards->addStretch(1);

    // A theme change made elsewhere is reflected in the radio buttons through this listener.
    _services.theme->addListener([this] { _showThemeMode(); }, this);
    _retranslate();
    _showState();

    // The start hook: the stored settings, the device scan, and after the first frame the
    // firmware read, each started without waiting for the others.
    _loadSettings();
    // The scan starts at construction. The reader card's loading flag starts true, so its ring is
    // already showing.
    toolkit::launch(this, _readerCard->loadSerialDevices());
}

QWidget *SettingsScreen::_addCard(QWidget *card)
{
    // Cards arrive without a parent, so they are reparented into the column before being laid out
    // and kept in _cards.
    card->setParent(_column);
    _column->layout()->addWidget(card);
    _cards.append(card);
    return card;
}

toolkit::Card *SettingsScreen::_newCard(const char *name, const char *title, int spacing)
{
    auto *card = new toolkit::Card;
    card->setObjectName(QString::fromLatin1(name));
    card->contentLayout()->setSpacing(spacing);
    QLabel *label = SettingsCardParts::title(card);
    // The title is stored as its untranslated source string, so _retranslate can set it again in
    // the current language.
    _texts.append({label, title});
    card->contentLayout()->addWidget(label);
    return card;
}

QList<toolkit::ComboItem> SettingsScreen::soundChoices()
{
    // Each item pairs the stored value with a label. The labels are fixed and never go through
    // translation.
    QList<toolkit::ComboItem> choices{{QStringLiteral("none"), QStringLiteral("No Sound")},
                                      {QStringLiteral("default"), QStringLiteral("Default")},
                                      {QStringLiteral("mail"), QStringLiteral("Mail")},
                                      {QStringLiteral("reminder"), QStringLiteral("Reminder")},
                                      {QStringLiteral("sms"), QStringLiteral("SMS")}};
    // n = 3 gives value "alarm3", shown "Alarm 3"; n = 10 gives "alarm10", shown "Alarm10". The
    // list totals 5 + 10 + 10 = 25 items.
    for (int n = 1; n <= 10; ++n) {
        // The tenth alarm is written without a space, as the desk has always shown it.
        const QString shown =
            n == 10 ? QStringLiteral("Alarm10") : QStringLiteral("Alarm %1").arg(n);
        choices.append({QStringLiteral("alarm%1").arg(n), shown});
    }
    for (int n = 1; n <= 10; ++n)
        choices.append({QStringLiteral("call%1").arg(n), QStringLiteral("Call %1").arg(n)});
    return choices;
}

QWidget *SettingsScreen::_buildNotificationsCard()
{
    toolkit::Card *card =
        _newCard("notificationsCard", QT_TRANSLATE_NOOP("Kivora", "Notifications"), 12);
    QVBoxLayout *column = card->contentLayout();
    _notificationsSwitch = new toolkit::ToggleSwitch(QString(), card);
    _notificationsSwitch->setObjectName(QStringLiteral("showNotificationsSwitch"));
    column->addWidget(_notificationsSwitch);
    _foregroundSwitch = new toolkit::ToggleSwitch(QString(), card);
    _foregroundSwitch->setObjectName(QStringLiteral("bringToForegroundSwitch"));
    column->addWidget(_foregroundSwitch);

    _sounds = new QWidget(card);
    _sounds->setObjectName(QStringLiteral("soundChoosers"));
    auto *sounds = new QVBoxLayout(_sounds);
    sounds->setContentsMargins(0, 4, 0, 0);
    sounds->setSpacing(6);
    // Each chooser gets a caption registered for translation, the full sound list and a minimum
    // width, and is left-aligned with a gap below it.
    const auto addChooser = [this, sounds](const char *caption, const char *name) {
        auto *label = new QLabel(_sounds);
        _texts.append({label, caption});
        sounds->addWidget(label);
        auto *chooser = new toolkit::ComboBox(_sounds);
        chooser->setObjectName(QString::fromLatin1(name));
        chooser->setItems(soundChoices());
        chooser->setMinimumWidth(220);
        sounds->addWidget(chooser, 0, Qt::AlignLeft);
        sounds->addSpacing(6);
        return chooser;
    };
    _validSound = addChooser(QT_TRANSLATE_NOOP("Kivora", "Valid pass notification sound"),
                             "validSoundChooser");
    _invalidSound = addChooser(QT_TRANSLATE_NOOP("Kivora", "Invalid pass notification sound"),
                               "invalidSoundChooser");
    column->addWidget(_sounds);

    connect(_notificationsSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { toolkit::launch(this, setShowNotifications(on)); });
    connect(_foregroundSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { toolkit::launch(this, setBringToForeground(on)); });
    // Every sound item carries a valid value, so an invalid one means nothing was chosen, and
    // nothing is saved.
    connect(_validSound, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        if (value.isValid())
            toolkit::launch(this, setValidPassSound(value.toString()));
    });
    connect(_invalidSound, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        if (value.isValid())
            toolkit::launch(this, setInvalidPassSound(value.toString()));
    });
    return card;
}

QWidget *SettingsScreen::_buildMessagePreferencesCard()
{
    _messageCard = new SettingsLinkCard;
    _messageCard->setObjectName(QStringLiteral("messagePreferencesCard"));
    auto *row = new QHBoxLayout;
    _messageCard->contentLayout()->addLayout(row);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = SettingsCardParts::title(_messageCard);
    _texts.append({title, QT_TRANSLATE_NOOP("Kivora", "Message Preferences")});
    texts->addWidget(title);
    QLabel *line = SettingsCardParts::secondaryLine(_messageCard);
    _texts.append(
        {line,
         QT_TRANSLATE_NOOP("Kivora",
                           "Configure the order and availability of messaging channels for sending "
                           "passes.")});
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(_messageCard);
    arrow->setPixmap(toolkit::Icon::themed(toolkit::IconKind::ChevronRight).pixmap(20, 20));
    row->addWidget(arrow);
    // If the screen has no router above it, the click does nothing.
    connect(_messageCard, &SettingsLinkCard::clicked, this, [this] {
        if (toolkit::Router *router = toolkit::Router::of(this))
            router->go(kMessagePreferences);
    });
    return _messageCard;
}

QWidget *SettingsScreen::_buildPowerCard()
{
    toolkit::Card *card = _newCard("powerCard", QT_TRANSLATE_NOOP("Kivora", "Power Management"), 8);
    QVBoxLayout *column = card->contentLayout();
    // The switch's own text is set in _retranslate. Only the description below it goes into
    // _texts.
    const auto addSwitch = [this, card, column](const char *line, const char *name) {
        auto *toggle = new toolkit::ToggleSwitch(QString(), card);
        toggle->setObjectName(QString::fromLatin1(name));
        column->addSpacing(4);
        column->addWidget(toggle);
        QLabel *description = SettingsCardParts::secondaryLine(card);
        _texts.append({description, line});
        column->addWidget(description);
        return toggle;
    };
    _sleepSwitch =
        addSwitch(QT_TRANSLATE_NOOP(
                      "Kivora", "Keeps the computer awake while the application is running. This "
                                "ensures the NFC reader remains active for extended periods."),
                  "preventSystemSleepSwitch");
    _usbSwitch = addSwitch(
        QT_TRANSLATE_NOOP("Kivora",
                          "Prevents Windows from putting USB devices (including the NFC reader) "
                          "into a low-power state when idle."),
        "preventUsbSleepSwitch");
    connect(_sleepSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { toolkit::launch(this, setPreventSystemSleep(on)); });
    connect(_usbSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { toolkit::launch(this, setPreventUsbSleep(on)); });
    return card;
}

QWidget *SettingsScreen::_buildLanguageCard()
{
    toolkit::Card *card = _newCard("languageCard", QT_TRANSLATE_NOOP("Kivora", "Language"), 12);
    QVBoxLayout *column = card->contentLayout();
    _language = new toolkit::ComboBox(card);
    _language->setObjectName(QStringLiteral("languageChooser"));
    // The values are language codes. Each name is written in its own language and is never
    // translated.
    _language->setItems({{QStringLiteral("en"), QStringLiteral("English")},
                         {QStringLiteral("hr"), QStringLiteral("Hrvatski")}});
    _language->setMinimumWidth(220);
    column->addWidget(_language, 0, Qt::AlignLeft);
    connect(_language, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        if (value.isValid())
            toolkit::launch(this, chooseLanguage(value.toString()));
    });
    return card;
}

QWidget *SettingsScreen::_buildThemeCard()
{
    toolkit::Card *card = _newCard("themeCard", QT_TRANSLATE_NOOP("Kivora", "Theme"), 10);
    QVBoxLayout *column = card->contentLayout();
    _themeGroup = new QButtonGroup(card);
    for (const toolkit::ThemeMode mode :
         {toolkit::ThemeMode::System, toolkit::ThemeMode::Light, toolkit::ThemeMode::Dark}) {
        auto *button = new toolkit::RadioButton(QString(), card);
        // The button id is the mode's integer value, so idClicked gives back an id that converts
        // straight to a ThemeMode.
        _themeGroup->addButton(button, int(mode));
        _themeButtons.append(button);
        column->addWidget(button);
    }
    connect(_themeGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _services.theme->setMode(toolkit::ThemeMode(id)); });
    return card;
}

toolkit::RadioButton *SettingsScreen::themeButton(int mode) const
{
    // An index outside the list returns nullptr rather than failing.
    return _themeButtons.value(mode);
}

void SettingsScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Settings"));
    for (const auto &[label, english] : _texts)
        label->setText(Tr::tr(english));
    _notificationsSwitch->setText(Tr::tr("Show system notification after scan"));
    _foregroundSwitch->setText(Tr::tr("Bring window to front when pass is scanned"));
    _sleepSwitch->setText(Tr::tr("Prevent system sleep"));
    _usbSwitch->setText(Tr::tr("Prevent USB devices from sleeping"));
    // These strings are in the same order as the buttons created in _buildThemeCard: System,
    // Light, Dark.
    const char *modes[] = {QT_TRANSLATE_NOOP("Kivora", "System Default"),
                           QT_TRANSLATE_NOOP("Kivora", "Light"),
                           QT_TRANSLATE_NOOP("Kivora", "Dark")};
    for (qsizetype i = 0; i < _themeButtons.size(); ++i)
        _themeButtons.at(i)->setText(Tr::tr(modes[i]));
    _showLocale();
}

void SettingsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    // The base class still receives every event, including language changes.
    QWidget::changeEvent(event);
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The base handler runs first. The width is then recomputed from the new viewport size.
    _applyWidthRule();
}

void SettingsScreen::_applyWidthRule()
{
    // Example: a viewport 1000 wide gives 1000 - 48 = 952; a wide window then gets 952 * 4 / 5 =
    // 761 with integer division. A viewport under 48 wide gives 0, not a negative width.
    const int available = std::max(0, _scroll->viewport()->width() - 2 * kMargin);
    // The narrow test uses the top-level window's width, not the viewport's.
    const bool narrow = window()->width() < kNarrowWindow;
    _column->setFixedWidth(narrow ? available : available * 4 / 5);
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _applyWidthRule();
    // The listener is added once, only when a localization provider exists. Until then, each show
    // tries again and still refreshes the locale display.
    if (!_listensToLocale) {
        if (LocalizationProvider *localization = _localization()) {
            _listensToLocale = true;
            localization->addListener([this] { _showLocale(); }, this);
        }
        _showLocale();
    }
    if (!_firmwareReadScheduled) {
        // After the first frame of the page.
        _firmwareReadScheduled = true;
        // The zero-delay single shot runs on a later event-loop turn, and only if the screen still
        // exists then. The flag keeps later shows from starting another read.
        QTimer::singleShot(
            0, this, [this] { toolkit::launch(this, _readerCard->getReaderFirmwareVersion()); });
    }
}
