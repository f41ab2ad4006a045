#pragma once

#include "providers/serial_device_info.h"
#include "toolkit/card.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class CardReaderProvider;
class QGridLayout;
class QLabel;
class QStackedWidget;

namespace platform {
class PreferencesStore;
}
namespace toolkit {
class Button;
class ComboBox;
class ProgressRing;
class ToggleSwitch;
} // namespace toolkit

// The reader card of the settings page: the reader manager's state (shown again at each of its
// notifications), the firmware version, the choice of the serial reader device among the ports
// the manager sees, the invalid-pass beep switch (only with a PC/SC reader) and "Refresh
// Connection". The reader manager and the preferences store are not owned and must outlive the
// card. Results of scans and reads that end after the card is gone are dropped. UI thread.
class SettingsReaderCard : public toolkit::Card
{
    Q_OBJECT
public:
    SettingsReaderCard(CardReaderProvider *reader, platform::PreferencesStore *preferences,
                       QWidget *parent = nullptr);

    // Takes the stored device choice and beep switch (the screen's preference load).
    void applyPreferences();

    // The device scan (also the "Scan for Devices" button): the chooser makes way for a progress
    // ring until the list is read on the next turn of the event loop.
    QCoro::Task<> loadSerialDevices();
    // A choice in the device chooser: nullopt is automatic detection.
    QCoro::Task<> savePreferredSerialDevice(std::optional<QString> portName);
    // Reads the firmware version again; when several reads overlap, the last one started wins.
    QCoro::Task<> getReaderFirmwareVersion();
    QCoro::Task<> setInvalidPassBeep(bool on);

    bool isReaderConnected() const;
    const QList<SerialDeviceInfo> &serialDevices() const { return _devices; }
    bool devicesLoading() const { return _devicesLoading; }
    const QString &firmwareVersion() const { return _firmwareVersion; }
    const std::optional<QString> &preferredSerialDevice() const { return _preferredDevice; }
    bool invalidPassBeep() const { return _invalidPassBeep; }

    QLabel *statusChip() const { return _chip; }
    QLabel *readerNameText() const { return _nameValue; }
    QLabel *protocolText() const { return _protocolValue; }
    QLabel *connectionTypeText() const { return _connectionValue; }
    QLabel *firmwareText() const { return _firmwareValue; }
    toolkit::Button *firmwareRefreshButton() const { return _firmwareRefresh; }
    toolkit::ComboBox *deviceChooser() const { return _chooser; }
    toolkit::ProgressRing *devicesRing() const { return _ring; }
    toolkit::Button *scanButton() const { return _scanButton; }
    QLabel *deviceCountText() const { return _countText; }
    toolkit::ToggleSwitch *beepSwitch() const { return _beepSwitch; }
    toolkit::Button *refreshConnectionButton() const { return _refreshButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _retranslate();
    // Shows the reader manager's state, the firmware text and the device list.
    void _rebuild();
    void _fillChooser();
    void _addInfoRow(QGridLayout *grid, const char *caption, QWidget *value);

    CardReaderProvider *_reader;
    platform::PreferencesStore *_preferences;

    QList<SerialDeviceInfo> _devices;
    bool _devicesLoading = true;
    QString _firmwareVersion;
    std::optional<QString> _preferredDevice;
    bool _invalidPassBeep = true;
    quint64 _firmwareReads = 0; // the number of the newest read started

    QLabel *_icon;
    QLabel *_title;
    QLabel *_chip;
    QList<std::pair<QLabel *, const char *>> _captions;
    QLabel *_nameValue;
    QLabel *_protocolValue;
    QLabel *_connectionValue;
    QLabel *_firmwareValue;
    toolkit::Button *_firmwareRefresh;
    QLabel *_selectionCaption;
    QStackedWidget *_chooserStack;
    toolkit::ProgressRing *_ring;
    toolkit::ComboBox *_chooser;
    toolkit::Button *_scanButton;
    QLabel *_countText;
    toolkit::ToggleSwitch *_beepSwitch;
    toolkit::Button *_refreshButton;
};
