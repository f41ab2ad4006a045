/*
 * Builds the reader card's widgets once, then sends every later change through _rebuild, which
 * redraws all shown state from the card's fields and the reader manager. Buttons, the chooser and
 * the switch start coroutines that store a preference or read the firmware or device list. Each
 * then updates its field and calls _rebuild. Each coroutine holds a QPointer to the card and stops
 * after its await if the card was destroyed meanwhile. Captions are kept as untranslated source
 * strings, so _retranslate can set them again on a language change.
 */
#include "screens/settings/settings_reader_card.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "screens/settings/reader_firmware.h"
#include "screens/settings/serial_device_scan.h"
#include "screens/settings/settings_card_parts.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "toolkit/toggle_switch.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString kPreferredDeviceKey = QStringLiteral("preferredSerialDevice");
const QString kBeepKey = QStringLiteral("enableInvalidPassBeep");
constexpr int kCaptionWidth = 120;
constexpr int kReaderIconSize = 28;
using AppStyle::kBarDuration;

} // namespace

// _firmwareVersion shows ReaderFirmware's unknown text until the first read ends. _ring and
// _chooser are children of _chooserStack, the two pages that _rebuild switches between.
SettingsReaderCard::SettingsReaderCard(CardReaderProvider *reader,
                                       platform::PreferencesStore *preferences, QWidget *parent)
    : toolkit::Card(parent)
    , _reader(reader)
    , _preferences(preferences)
    , _firmwareVersion(ReaderFirmware::unknownText())
    , _icon(new QLabel(this))
    , _title(SettingsCardParts::title(this))
    , _chip(new QLabel(this))
    , _nameValue(new QLabel(this))
    , _protocolValue(new QLabel(this))
    , _connectionValue(new QLabel(this))
    , _firmwareValue(new QLabel(this))
    , _firmwareRefresh(toolkit::Button::iconOnly(toolkit::IconKind::Refresh, QString(), this))
    , _selectionCaption(new QLabel(this))
    , _chooserStack(new QStackedWidget(this))
    , _ring(new toolkit::ProgressRing(24, _chooserStack))
    , _chooser(new toolkit::ComboBox(_chooserStack))
    , _scanButton(new toolkit::Button(QString(), this))
    , _countText(SettingsCardParts::secondaryLine(this))
    , _beepSwitch(new toolkit::ToggleSwitch(QString(), this))
    , _refreshButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
{
    setObjectName(QStringLiteral("readerCard"));
    QVBoxLayout *column = contentLayout();
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    _icon->setFixedSize(kReaderIconSize, kReaderIconSize);
    header->addWidget(_icon);
    header->addWidget(_title);
    header->addStretch(1);
    _chip->setObjectName(QStringLiteral("readerStatusChip"));
    header->addWidget(_chip);
    column->addLayout(header);

    auto *info = new QGridLayout;
    info->setHorizontalSpacing(8);
    info->setVerticalSpacing(6);
    // The fixed caption column lines the values up, and the stretched second column takes any
    // extra width.
    info->setColumnMinimumWidth(0, kCaptionWidth);
    info->setColumnStretch(1, 1);
    column->addLayout(info);
    _addInfoRow(info, QT_TRANSLATE_NOOP("Kivora", "Device Name"), _nameValue);
    _addInfoRow(info, QT_TRANSLATE_NOOP("Kivora", "Protocol"), _protocolValue);
    _addInfoRow(info, QT_TRANSLATE_NOOP("Kivora", "Connection Type"), _connectionValue);
    // The firmware value and its refresh button share the grid's value cell through this container
    // widget.
    auto *firmware = new QWidget(this);
    auto *firmwareRow = new QHBoxLayout(firmware);
    firmwareRow->setContentsMargins(0, 0, 0, 0);
    firmwareRow->setSpacing(4);
    firmwareRow->addWidget(_firmwareValue);
    _firmwareRefresh->setObjectName(QStringLiteral("firmwareRefreshButton"));
    firmwareRow->addWidget(_firmwareRefresh);
    firmwareRow->addStretch(1);
    _addInfoRow(info, QT_TRANSLATE_NOOP("Kivora", "Firmware Version"), firmware);
    _nameValue->setObjectName(QStringLiteral("readerNameText"));
    _firmwareValue->setObjectName(QStringLiteral("firmwareVersionText"));
    _firmwareValue->setTextInteractionFlags(Qt::TextSelectableByMouse);

    _selectionCaption->setObjectName(QStringLiteral("deviceSelectionCaption"));
    column->addSpacing(4);
    column->addWidget(_selectionCaption);
    _chooser->setObjectName(QStringLiteral("deviceChooser"));
    auto *ringHolder = new QWidget(_chooserStack);
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(_ring);
    ringRow->addStretch(1);
    // Adding order sets the page indices: the ring holder is page 0 and the chooser page 1, which
    // _rebuild's setCurrentIndex depends on.
    _chooserStack->addWidget(ringHolder);
    _chooserStack->addWidget(_chooser);
    column->addWidget(_chooserStack);
    auto *scanRow = new QHBoxLayout;
    scanRow->setSpacing(12);
    _scanButton->setObjectName(QStringLiteral("scanDevicesButton"));
    _scanButton->setIconKind(toolkit::IconKind::Search);
    scanRow->addWidget(_scanButton);
    _countText->setObjectName(QStringLiteral("deviceCountText"));
    _countText->setWordWrap(false);
    scanRow->addWidget(_countText);
    scanRow->addStretch(1);
    column->addLayout(scanRow);

    _beepSwitch->setObjectName(QStringLiteral("invalidPassBeepSwitch"));
    // This starts from the default true. applyPreferences replaces it with the stored value.
    _beepSwitch->setChecked(_invalidPassBeep);
    column->addWidget(_beepSwitch);
    _refreshButton->setObjectName(QStringLiteral("refreshConnectionButton"));
    _refreshButton->setIconKind(toolkit::IconKind::Sync);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addWidget(_refreshButton);
    refreshRow->addStretch(1);
    column->addLayout(refreshRow);

    connect(_firmwareRefresh, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, getReaderFirmwareVersion()); });
    connect(_scanButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, loadSerialDevices()); });
    // An invalid value is the automatic-detection entry and is saved as nullopt, which removes the
    // stored preference.
    connect(_chooser, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        toolkit::launch(this,
                        savePreferredSerialDevice(value.isValid() ? std::optional(value.toString())
                                                                  : std::nullopt));
    });
    connect(_beepSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { toolkit::launch(this, setInvalidPassBeep(on)); });
    // The reconnect and the firmware read are both started here, and neither waits for the other.
    connect(_refreshButton, &QAbstractButton::clicked, this, [this] {
        toolkit::launch(_reader, _reader->refreshConnection());
        toolkit::launch(this, getReaderFirmwareVersion());
    });
    // Every notification from the reader manager redraws the whole card.
    _reader->addListener([this] { _rebuild(); }, this);
    // _retranslate ends in _rebuild, so the card is fully drawn when the constructor returns.
    _retranslate();
}

void SettingsReaderCard::_addInfoRow(QGridLayout *grid, const char *caption, QWidget *value)
{
    auto *label = SettingsCardParts::secondaryLine(this);
    label->setWordWrap(false);
    label->setMinimumWidth(kCaptionWidth);
    // The row number is the count of captions added so far. The four calls in the constructor fill
    // rows 0 to 3 in call order.
    const int row = int(_captions.size());
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    // The captions passed are string literals, so the stored pointers stay valid for _retranslate
    // to translate again.
    _captions.append({label, caption});
}

void SettingsReaderCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    // The base class still receives every event, including language changes.
    toolkit::Card::changeEvent(event);
}

void SettingsReaderCard::_retranslate()
{
    _title->setText(Tr::tr("Card Reader"));
    for (const auto &[label, caption] : _captions)
        label->setText(Tr::tr(caption));
    _firmwareRefresh->setToolTip(Tr::tr("Firmware Version"));
    _selectionCaption->setText(Tr::tr("Device Selection"));
    _scanButton->setText(Tr::tr("Scan for Devices"));
    _beepSwitch->setText(Tr::tr("Beep for invalid passes"));
    _refreshButton->setText(Tr::tr("Refresh Connection"));
    // The chip and the device-count line are translated inside _rebuild, so it must run after a
    // language change.
    _rebuild();
}

bool SettingsReaderCard::isReaderConnected() const
{
    // Either connection counts: a serial or a PC/SC reader makes the card show "Connected".
    return _reader->isSerialConnected() || _reader->isPcscConnected();
}

void SettingsReaderCard::_rebuild()
{
    const bool connected = isReaderConnected();
    const QColor status =
        connected ? SettingsCardParts::connectedColor() : SettingsCardParts::disconnectedColor();
    // Connected, the icon takes the theme accent. Disconnected, it takes the same red as the chip.
    const QColor iconColor =
        connected ? toolkit::Theme::instance().color(toolkit::ColorRole::Accent) : status;
    _icon->setPixmap(toolkit::Icon::pixmap(toolkit::IconKind::Reader, kReaderIconSize, iconColor,
                                           devicePixelRatioF()));
    _chip->setText((connected ? Tr::tr("Connected") : Tr::tr("Disconnected")));
    SettingsCardParts::styleChip(_chip, status);
    _nameValue->setText(_reader->readerName());
    _protocolValue->setText(connected ? QStringLiteral("PC/SC") : QStringLiteral("-"));
    _connectionValue->setText(connected ? QStringLiteral("USB") : QStringLiteral("-"));
    _firmwareValue->setText(_firmwareVersion);
    _firmwareRefresh->setVisible(connected);
    // While a scan runs, the progress ring (page 0) replaces the chooser (page 1).
    _chooserStack->setCurrentIndex(_devicesLoading ? 0 : 1);
    _fillChooser();
    // The count leaves out the automatic entry: two listed ports give "2 devices found" while the
    // chooser holds three entries.
    _countText->setText(Tr::tr("%1 devices found").arg(_devices.size()));
    _beepSwitch->setVisible(_reader->isPcscConnected());
    {
        // Blocking the switch's toggled signal keeps this redraw from launching setInvalidPassBeep
        // and writing the preference again.
        const QSignalBlocker quiet(_beepSwitch);
        _beepSwitch->setChecked(_invalidPassBeep);
    }
}

void SettingsReaderCard::_fillChooser()
{
    // The first entry carries an invalid QVariant, meaning automatic detection. Each device entry
    // carries its port name as the value.
    QList<toolkit::ComboItem> items{{QVariant(), Tr::tr("Auto detect VTAP devices (recommended)")}};
    for (const SerialDeviceInfo &device : _devices)
        items.append({device.portName, SerialDeviceScan::formatDeviceName(device)});
    // The chooser's signals are blocked while it is refilled and reset, so the redraw is never
    // taken as a user choice and saved.
    const QSignalBlocker quiet(_chooser);
    _chooser->setItems(items);
    // A preferred port that is not listed leaves nothing chosen, as the chooser has no entry
    // for it; no preference chooses the automatic entry.
    _chooser->setValue(_preferredDevice ? QVariant(*_preferredDevice) : QVariant());
}

void SettingsReaderCard::applyPreferences()
{
    _preferredDevice = _preferences->getString(kPreferredDeviceKey);
    // With no stored beep value, the switch defaults to on.
    _invalidPassBeep = _preferences->getBool(kBeepKey).value_or(true);
    _rebuild();
}

QCoro::Task<> SettingsReaderCard::loadSerialDevices()
{
    QPointer<SettingsReaderCard> self(this);
    _devicesLoading = true;
    // Redrawing before the await puts the ring up in place of the chooser.
    _rebuild();
    // Yielding one event-loop turn lets the ring appear before the listing runs synchronously on
    // the UI thread.
    co_await toolkit::nextTurn();
    if (!self)
        co_return;
    // This replaces the whole list, so a device that has gone is dropped from the chooser.
    _devices = SerialDeviceScan::listDevices(*_reader->serialPorts());
    _devicesLoading = false;
    _rebuild();
}

QCoro::Task<> SettingsReaderCard::savePreferredSerialDevice(std::optional<QString> portName)
{
    QPointer<SettingsReaderCard> self(this);
    // The card's field and chooser change only after the store's write has finished.
    auto storing = portName ? _preferences->setString(kPreferredDeviceKey, *portName)
                            : _preferences->remove(kPreferredDeviceKey);
    co_await std::move(storing);
    if (!self)
        co_return;
    _preferredDevice = portName;
    _rebuild();
    // The reader manager is told of the new choice only after the preference is stored.
    toolkit::launch(_reader, _reader->setPreferredDevice(portName));
    QString message = Tr::tr("Using automatic device detection");
    if (portName) {
        QString shown = *portName;
        // A listed port with a product name is shown by that name. An unlisted port, or one with
        // an empty product, is shown by its port name.
        for (const SerialDeviceInfo &device : _devices) {
            if (device.portName == *portName && !device.product.isEmpty())
                shown = device.product;
        }
        message = Tr::tr("Preferred device set: ") + shown;
    }
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success,
                                  Tr::tr("Device Preference Saved"), message, kBarDuration, true);
}

QCoro::Task<> SettingsReaderCard::getReaderFirmwareVersion()
{
    QPointer<SettingsReaderCard> self(this);
    // Each read takes the next number. If read 1 is still pending when read 2 starts, read 1 finds
    // 1 != 2 on return and is dropped.
    const quint64 read = ++_firmwareReads;
    auto reading =
        ReaderFirmware::read(isReaderConnected(), _reader->readerName(), _reader->readerEscape());
    const QString version = co_await std::move(reading);
    // A later read (a refresh meanwhile) has the newer answer; this one is dropped.
    if (!self || read != _firmwareReads)
        co_return;
    _firmwareVersion = version;
    _rebuild();
}

QCoro::Task<> SettingsReaderCard::setInvalidPassBeep(bool on)
{
    QPointer<SettingsReaderCard> self(this);
    auto storing = _preferences->setBool(kBeepKey, on);
    // A failed write is only logged, and the field is set to the switch's state either way.
    if (!co_await std::move(storing))
        qInfo().noquote() << QStringLiteral("Error saving invalid pass beep setting: ") +
                                 QStringLiteral("the preferences could not be written");
    if (!self)
        co_return;
    _invalidPassBeep = on;
    _rebuild();
}
