#pragma once

#include "helper/card_connection.h"
#include "helper/wallet_context.h"
#include "providers/repeated_line_filter.h"
#include "providers/scan_duplicate_filter.h"
#include "toolkit/change_notifier.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class PreferencesStore;
}
namespace platform::pcsc {
class PcscContext;
class ReaderEscape;
} // namespace platform::pcsc
namespace platform::serial {
class SerialPort;
class SerialPorts;
class SerialReader;
} // namespace platform::serial

// The run's one reader manager. It serves one reader at a time: a serial "VTAP" reader, or else
// the first PC/SC reader of the smart-card service, polled once a second. Every card, phone or
// serial message becomes one payload text handed once to the card callback (onCardRead), with
// repeats of the same payload within 2000 ms dropped and a 1500 ms pause after each PC/SC card.
// Listeners are told when a reader is found or goes away (never while reading is stopped). It
// also sends the reader's beep and light commands for validation outcomes.
//
// Everything runs on the thread that owns the object (the UI thread); only the wait for a card,
// the reader's escape commands and the serial reads run on background workers. Ticks of the
// poll loop overlap: a tick waiting for a card does not hold up the next ones.
class CardReaderProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    // Takes one non-empty payload: a wallet pass value, a tag UID in upper-case hexadecimal, or
    // a serial reader's message. Called on the event loop; the manager does not wait for
    // anything the callback starts. The callback may replace or clear onCardRead.
    using CardReadCallback = std::function<void(const QString &payload)>;
    // The signed-in account's state for the card dispatch, read at each card; nullopt while
    // there is none (a wallet tap then yields nothing, a tag still its UID).
    using ContextSource = std::function<std::optional<WalletContext>()>;

    // What the manager talks to; any member left empty gets the system's own.
    struct Platform
    {
        std::shared_ptr<platform::serial::SerialPorts> serialPorts;
        std::shared_ptr<platform::pcsc::ReaderEscape> readerEscape;
        // Not owned; must outlive the manager. Null: PreferencesStore::instance().
        platform::PreferencesStore *preferences = nullptr;
        // How long one wait for a card lasts before a later tick waits again: a reader that
        // never reports a change, or a service that lost the wait, holds up reading no longer.
        std::chrono::milliseconds cardWaitRearm{5000};
    };

    explicit CardReaderProvider(QObject *parent = nullptr);
    explicit CardReaderProvider(Platform platform, QObject *parent = nullptr);
    // Disposes when dispose() was not called, and cancels card waits still running.
    ~CardReaderProvider() override;

    // Stores the callback and (re)starts the poll loop; a running loop is replaced, so there is
    // one loop at a time.
    void startReading(CardReadCallback onCardRead);
    // Stops the loop, ends the waits for a card still running and closes the serial reader.
    // Leaves the callback, the PC/SC state, the duplicate memory and the connection attempts. A
    // tick already reading a card still delivers it.
    void stopReading();
    // Stops, and after 100 ms starts again with the same callback (when there is one).
    QCoro::Task<> refreshConnection();
    // Chooses the serial device (nullopt: auto-detection), stores it in the preferences, forgets
    // the connection attempts, restarts reading when a callback is set, then notifies.
    QCoro::Task<> setPreferredDevice(std::optional<QString> portName);
    // Beep and light feedback for one validation outcome on the PC/SC reader served; a serial
    // reader gets none. Failures are logged only.
    QCoro::Task<> playBeepForScanResult(bool isPassValidInDb);
    // Stops for good: as stopReading(). The manager normally lives for the whole run.
    void dispose();

    // The serial port's name (or "Serial Device") while a serial reader is open, else the
    // PC/SC reader's name, empty when no reader is served.
    QString readerName() const;
    bool isSerialPortStillConnected();
    bool isSerialConnected() const { return _isSerialConnected; }
    bool isPcscConnected() const { return _isPcscConnected; }
    std::optional<QString> preferredSerialDevice() const { return _preferredSerialDevice; }

    // The serial ports and the reader escape the manager talks to (never null), so that the
    // settings screen lists and asks the same devices.
    const std::shared_ptr<platform::serial::SerialPorts> &serialPorts() const
    {
        return _platform.serialPorts;
    }
    const std::shared_ptr<platform::pcsc::ReaderEscape> &readerEscape() const
    {
        return _platform.readerEscape;
    }

    // The tag capture control swaps its own callback in for one capture and puts this one back.
    const CardReadCallback &onCardRead() const { return _onCardRead; }
    void setOnCardRead(CardReadCallback onCardRead) { _onCardRead = std::move(onCardRead); }

    // Set by the main shell once it is shown.
    void setContext(ContextSource context) { _context = std::move(context); }
    // What the card dispatch is given for the next card: nullopt before the shell set a source.
    std::optional<WalletContext> walletContext() const
    {
        return _context ? _context() : std::nullopt;
    }

private:
    struct PollLoop;

    // The poll loop's failures that come back every tick go through _repeatedLines.
    void _logRepeating(const QString &step, const QString &line);

    void _loadPreferencesAndInitialize();
    void _initializeReader();
    QCoro::Task<> _pollTick(std::shared_ptr<PollLoop> loop);
    void _serialStep();
    QCoro::Task<> _pcscStep(std::shared_ptr<PollLoop> loop);
    QCoro::Task<> _cardStep(std::shared_ptr<PollLoop> loop,
                            std::shared_ptr<platform::pcsc::PcscContext> context);
    std::optional<QString> _processDetectedCard(CardConnection &card);
    void _deliver(const QString &payload);

    std::optional<QString> _findVtapDevice(const QStringList &portNames);
    void _connectToSerialDevice(const QString &portName);
    void _handleSerialData(const QByteArray &chunk);
    void _handleSerialDisconnect();
    void _cleanupSerialPort();

    QCoro::Task<> _enablePolling(QString readerName);
    QCoro::Task<> _sendPhysicalScanBeep();
    QCoro::Task<> _sendInvalidPassBuzzer();
    QCoro::Task<> _turnOffInvalidLed();

    void _cancelPollTimer();
    // Ends the card waits of the ticks still waiting: they give their pool threads back and end
    // without a card and without a cool-down.
    void _cancelCardWaits();
    void _notify();
    void _storePreferredDevice(const std::optional<QString> &portName);

    Platform _platform;
    ContextSource _context;

    std::shared_ptr<platform::serial::SerialPort> _serialPort;
    std::unique_ptr<platform::serial::SerialReader> _serialReader;
    // Bumped whenever the serial subscription is cancelled, so that chunks already queued by
    // an earlier reader are dropped.
    quint64 _serialSubscription = 0;
    bool _isSerialConnected = false;
    std::optional<QString> _preferredSerialDevice;
    QHash<QString, int> _connectionAttempts;

    bool _isPcscConnected = false;
    QString _pcscReaderName;
    std::shared_ptr<PollLoop> _pollTimer;
    bool _isStopped = false;
    bool _isDisposed = false;
    bool _isInCooldown = false;
    CardReadCallback _onCardRead;
    ScanDuplicateFilter _duplicates;
    RepeatedLineFilter _repeatedLines;
    // Contexts of ticks waiting for a card, cancelled when reading stops or the manager goes.
    std::vector<std::weak_ptr<platform::pcsc::PcscContext>> _waitingContexts;
};
