/*
 * Watches for a card reader and hands each scanned payload to the callback given to
 * startReading(). A one-second timer drives _pollTick. The serial step keeps a serial device or
 * opens one: the preferred port, or else one whose USB description mentions VTAP. Only while no
 * serial device is connected does the PC/SC step run: it finds the first reader, enables its
 * polling, waits for a card on a worker thread, reads it through CardDispatch and then pauses for
 * 1.5 s. Serial input arrives through SerialReader signals, guarded by a subscription counter.
 * Both paths filter repeats through _duplicates before _deliver. The beep and light commands go to
 * the PC/SC reader through ReaderEscape.
 */
#include "providers/reader_provider.h"

#include "models/error_text.h"
#include "models/log_text.h"

#include "helper/card_dispatch.h"
#include "platform/pcsc/escape_commands.h"
#include "platform/pcsc/pcsc_card.h"
#include "platform/pcsc/pcsc_context.h"
#include "platform/pcsc/pcsc_error.h"
#include "platform/pcsc/reader_escape.h"
#include "platform/preferences_store.h"
#include "platform/serial/serial_error.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/serial_ports.h"
#include "platform/serial/serial_reader.h"
#include "providers/pcsc_card_connection.h"
#include "toolkit/coro.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <exception>

using namespace std::chrono_literals;
using platform::pcsc::PcscCard;
using platform::pcsc::PcscContext;
using platform::pcsc::PcscError;

namespace {

// Preference key of the serial port to try. maxConnectionAttempts caps the opens of one port until
// one succeeds or setPreferredDevice() clears the counts.
const QString preferredDeviceKey = QString::fromUtf8("preferredSerialDevice");
constexpr int maxConnectionAttempts = 3;

void log(const QString &line)
{
    qInfo().noquote() << line;
}

} // namespace

// One poll loop: its timer and whether one of its ticks is waiting for, or reading, a card.
struct CardReaderProvider::PollLoop
{
    QTimer timer;
    // Set by _cardStep from the start of its wait until the read is done. Ticks that arrive
    // meanwhile skip the card step instead of starting a second wait on the same loop.
    bool isProcessingCard = false;
};

CardReaderProvider::CardReaderProvider(QObject *parent)
    : CardReaderProvider(Platform{}, parent)
{
}

CardReaderProvider::CardReaderProvider(Platform platform, QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _platform(std::move(platform))
{
    // Each piece of the platform left empty falls back to the system's, so a caller can supply
    // only the pieces it replaces.
    if (!_platform.serialPorts)
        _platform.serialPorts = platform::serial::SerialPorts::system();
    if (!_platform.readerEscape)
        _platform.readerEscape = platform::pcsc::ReaderEscape::system();
    if (!_platform.preferences)
        _platform.preferences = &platform::PreferencesStore::instance();
}

CardReaderProvider::~CardReaderProvider()
{
    // dispose() leaves pending card waits alone. The destructor cancels them, so no worker thread
    // keeps waiting on a context for a provider that is gone.
    if (!_isDisposed)
        dispose();
    _cancelCardWaits();
}

// Replaces the callback and restarts the poll loop from scratch, reading the preferred device
// again.
void CardReaderProvider::startReading(CardReadCallback onCardRead)
{
    _onCardRead = std::move(onCardRead);
    _isStopped = false;
    _loadPreferencesAndInitialize();
    log(QString::fromUtf8("Card reading started."));
}

void CardReaderProvider::stopReading()
{
    // Set first, so a tick already under way stops at its next check and _notify() stays silent.
    _isStopped = true;
    _cancelPollTimer();
    _cancelCardWaits();
    _cleanupSerialPort();
    log(QString::fromUtf8("Card reading stopped."));
}

QCoro::Task<> CardReaderProvider::refreshConnection()
{
    log(QString::fromUtf8("Manual connection refresh requested."));
    stopReading();
    // Without a callback there is nothing to restart, and reading stays stopped.
    if (!_onCardRead) {
        log(QString::fromUtf8("Cannot refresh connection: onCardRead callback is not set."));
        co_return;
    }
    // Copied before the pause. When the delay answers false, reading is not restarted.
    CardReadCallback callback = _onCardRead;
    if (!co_await toolkit::delay(this, 100ms))
        co_return;
    startReading(std::move(callback));
    log(QString::fromUtf8("Reader re-initialization process started after refresh."));
}

QCoro::Task<> CardReaderProvider::setPreferredDevice(std::optional<QString> portName)
{
    QPointer<CardReaderProvider> self(this);
    platform::PreferencesStore *preferences = _platform.preferences;
    // A null port removes the key, so the next start searches for a VTAP device again.
    QCoro::Task<bool> storing = portName ? preferences->setString(preferredDeviceKey, *portName)
                                         : preferences->remove(preferredDeviceKey);
    co_await std::move(storing);
    if (!self)
        co_return;
    _preferredSerialDevice = portName;
    // Clearing the counts gives every port its three attempts again.
    _connectionAttempts.clear();
    if (!_onCardRead) {
        log(QString::fromUtf8("Preferred device set, but reader is not actively reading (onCardRead "
                           "is null). Change will apply on next startReading."));
    } else {
        CardReadCallback callback = _onCardRead;
        stopReading();
        if (!co_await toolkit::delay(this, 100ms))
            co_return;
        startReading(std::move(callback));
    }
    // _notify() is silent once reading has stopped, so listeners hear of the change only while
    // reading runs.
    _notify();
}

// A serial connection takes precedence, and without a port name it reads "Serial Device".
// Otherwise this is the PC/SC reader's name, empty when there is none.
QString CardReaderProvider::readerName() const
{
    if (_isSerialConnected) {
        const QString name = _serialPort ? _serialPort->name() : QString();
        return name.isEmpty() ? QString::fromUtf8("Serial Device") : name;
    }
    return _pcscReaderName;
}

// Stops the timer and the serial port but leaves card waits running; the destructor cancels those.
void CardReaderProvider::dispose()
{
    _isDisposed = true;
    _isStopped = true;
    _cancelPollTimer();
    _cleanupSerialPort();
    log(QString::fromUtf8("CardReaderProvider disposed"));
}

void CardReaderProvider::_notify()
{
    if (!_isStopped)
        notifyListeners();
}

// Dropping the shared loop makes the timer lambda's weak pointer expire, so a queued tick does
// nothing. A tick already running keeps its own reference until it ends.
void CardReaderProvider::_cancelPollTimer()
{
    if (_pollTimer) {
        _pollTimer->timer.stop();
        _pollTimer.reset();
    }
}

void CardReaderProvider::_cancelCardWaits()
{
    // Each card wait registers its context weakly. cancel() is what ends a blocking wait on its
    // worker thread early.
    for (const auto &weak : _waitingContexts)
        if (const auto context = weak.lock())
            context->cancel();
    _waitingContexts.clear();
}

void CardReaderProvider::_storePreferredDevice(const std::optional<QString> &portName)
{
    // The store writes at once; its task has nothing left to wait for.
    toolkit::launch(this, [](platform::PreferencesStore *preferences,
                             std::optional<QString> name) -> QCoro::Task<> {
        QCoro::Task<bool> storing = name ? preferences->setString(preferredDeviceKey, *name)
                                         : preferences->remove(preferredDeviceKey);
        co_await std::move(storing);
    }(_platform.preferences, portName));
}

// ---- the poll loop

void CardReaderProvider::_loadPreferencesAndInitialize()
{
    // Read synchronously. Absent means a VTAP device is searched for instead.
    _preferredSerialDevice = _platform.preferences->getString(preferredDeviceKey);
    _initializeReader();
}

void CardReaderProvider::_initializeReader()
{
    _cancelPollTimer();
    // Each start makes a fresh loop, and the old one is dropped first, so two timers never poll
    // together.
    auto loop = std::make_shared<PollLoop>();
    loop->timer.setInterval(1000);
    std::weak_ptr<PollLoop> weak = loop;
    // The lambda holds only a weak pointer. Each tick locks it and hands the loop to _pollTick,
    // which keeps it alive for that tick even if a restart replaces it.
    connect(&loop->timer, &QTimer::timeout, this, [this, weak] {
        if (auto running = weak.lock())
            toolkit::launch(this, _pollTick(std::move(running)));
    });
    loop->timer.start();
    _pollTimer = std::move(loop);
}

QCoro::Task<> CardReaderProvider::_pollTick(std::shared_ptr<PollLoop> loop)
{
    // A tick launched before stopReading() finds _isStopped set and stops its own timer.
    if (_isStopped) {
        loop->timer.stop();
        co_return;
    }
    _serialStep();
    // A connected serial device means the PC/SC reader is not checked on this tick.
    if (_isSerialConnected)
        co_return;
    {
        // Every task is made in a statement of its own: GCC 12 destroys the temporaries of a
        // co_await expression twice.
        QCoro::Task<> step = _pcscStep(std::move(loop));
        co_await std::move(step);
    }
}

void CardReaderProvider::_serialStep()
{
    // There are three cases. A connected device is checked and dropped if it is gone. Otherwise,
    // while no PC/SC reader is connected, the preferred port is tried, or a VTAP device is
    // searched for when none is preferred.
    if (_isSerialConnected) {
        if (!isSerialPortStillConnected()) {
            log(QString::fromUtf8("Serial reader no longer available, attempting to clean up."));
            _handleSerialDisconnect();
        }
    } else if (_preferredSerialDevice && !_isPcscConnected) {
        const QString port = *_preferredSerialDevice;
        // A port that failed three times is skipped until the counts are cleared by a success or
        // by setPreferredDevice().
        if (_connectionAttempts.value(port, 0) < maxConnectionAttempts) {
            log(QString::fromUtf8("Attempting to connect to preferred serial device: ") + port);
            _connectToSerialDevice(port);
        }
    } else if (!_preferredSerialDevice && !_isPcscConnected) {
        const std::optional<QString> port = _findVtapDevice(_platform.serialPorts->listPorts());
        if (!port) {
            _logRepeating(QStringLiteral("vtap"),
                          QString::fromUtf8("No VTAP device found for auto-connection. User must "
                                            "manually select a device in settings."));
        } else if (_connectionAttempts.value(*port, 0) < maxConnectionAttempts) {
            // A device turned up, so the records of the "not found" lines are cleared. If the
            // device goes missing later, those lines are logged again.
            _repeatedLines.clear(QStringLiteral("vtap"));
            _repeatedLines.clear(QStringLiteral("vtap-ports"));
            log(QString::fromUtf8("Auto-detecting VTAP device and attempting to connect: ") + *port);
            _connectToSerialDevice(*port);
        }
    }
}

// Opens a fresh PC/SC context on each tick and releases it at the end, also after a failure,
// unless the provider is gone by then.
QCoro::Task<> CardReaderProvider::_pcscStep(std::shared_ptr<PollLoop> loop)
{
    QPointer<CardReaderProvider> self(this);
    std::shared_ptr<PcscContext> context;
    std::exception_ptr failure;
    try {
        context = std::make_shared<PcscContext>(PcscContext::establish());
        const QStringList readers = context->listReaders();
        // A successful listing clears the "pcsc" record, so the next failure is logged again.
        _repeatedLines.clear(QStringLiteral("pcsc"));
        if (!readers.isEmpty()) {
            // Only the first reader listed is used.
            const QString first = readers.first();
            // A new or changed reader is announced and has polling enabled once, not on every
            // tick.
            if (!_isPcscConnected || _pcscReaderName != first) {
                _isPcscConnected = true;
                _pcscReaderName = first;
                _notify();
                log(QString::fromUtf8("PCSC reader connected: ") + first);
                QCoro::Task<> polling = _enablePolling(first);
                co_await std::move(polling);
                if (!self)
                    co_return;
            }
            // The card step runs only with a callback set, no wait already active on this loop and
            // no cool-down under way.
            if (_isPcscConnected && !loop->isProcessingCard && _onCardRead && !_isInCooldown) {
                QCoro::Task<> cardStep = _cardStep(loop, context);
                co_await std::move(cardStep);
                if (!self)
                    co_return;
            }
        } else if (_isPcscConnected) {
            log(QString::fromUtf8("PCSC reader disconnected (no readers found)."));
            _isPcscConnected = false;
            _pcscReaderName.clear();
            _notify();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _logRepeating(QStringLiteral("pcsc"),
                      QString::fromUtf8(
                          "PCSC general error in timer (e.g., establishContext, listReaders): ") +
                          errorText(failure));
        // Only a failure that means there is no reader marks the reader disconnected. Other
        // failures leave the connection state as it was.
        bool noReader = false;
        try {
            std::rethrow_exception(failure);
        } catch (const PcscError &error) {
            noReader = error.meansNoReader();
        } catch (...) {
        }
        if (noReader && _isPcscConnected) {
            _isPcscConnected = false;
            _pcscReaderName.clear();
            _notify();
        }
    }
    if (context) {
        try {
            context->release();
        } catch (const std::exception &error) {
            _logRepeating(QStringLiteral("pcsc-release"),
                          QString::fromUtf8("Error releasing PCSC iterCtx: ") + errorText(error));
        }
    }
}

// Waits for a card on a worker thread so the main thread stays free, then connects to the card and
// reads it on the main thread.
QCoro::Task<> CardReaderProvider::_cardStep(std::shared_ptr<PollLoop> loop,
                                            std::shared_ptr<PcscContext> context)
{
    QPointer<CardReaderProvider> self(this);
    loop->isProcessingCard = true;
    std::optional<PcscCard> card;
    try {
        // Registered so that stopReading() and the destructor can cancel this wait.
        _waitingContexts.push_back(context);
        // The reader name is copied because the lambda runs on another thread while the member may
        // change.
        const QString waitedReader = _pcscReaderName;
        using CardWait = PcscContext::CardWait;
        using WaitOutcome = std::pair<CardWait, std::exception_ptr>;
        // cardWaitRearm bounds each wait, so a wait with no card ends and the next tick waits
        // again.
        const std::chrono::milliseconds limit = _platform.cardWaitRearm;
        QFuture<WaitOutcome> wait =
            QtConcurrent::run([context, waitedReader, limit]() -> WaitOutcome {
                try {
                    // A failure on the worker is returned with the outcome and rethrown on the
                    // main thread below.
                    return {context->waitForCardPresent(waitedReader, limit), {}};
                } catch (...) {
                    return {CardWait::Cancelled, std::current_exception()};
                }
            });
        const WaitOutcome outcome = co_await wait;
        if (!self)
            co_return;
        // Removes this context and any expired ones from the list of waits.
        std::erase_if(_waitingContexts, [&](const auto &weak) {
            const auto held = weak.lock();
            return !held || held == context;
        });
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        if (outcome.first != CardWait::Present) {
            // No card came (or reading stopped): the next tick waits again on a fresh context,
            // with no cool-down, since no card was read.
            loop->isProcessingCard = false;
            co_return;
        }

        // Exclusive share: only this connection holds the card while it is read.
        card.emplace(PcscCard::connect(*context, _pcscReaderName, PcscCard::Share::Exclusive));
        PcscCardConnection connection(*card);
        const std::optional<QString> payload = _processDetectedCard(connection);
        try {
            // Reset right after reading, before the payload is delivered.
            card->disconnect(PcscCard::Disposition::Reset);
        } catch (const std::exception &error) {
            log(QString::fromUtf8("Error disconnecting iterCard after reading: ") + errorText(error));
        }
        // A missing or empty payload is dropped. A payload seen recently is logged and not
        // delivered.
        if (payload && !payload->isEmpty() && _onCardRead) {
            if (_duplicates.isDuplicate(*payload, QDateTime::currentDateTime()))
                log(QString::fromUtf8("Ignoring duplicate/rapid scan: ") + logSafeText(*payload));
            else
                _deliver(*payload);
        }
    } catch (const std::exception &error) {
        log(QString::fromUtf8("PCSC card processing error (e.g., connecting to card or "
                           "processing): ") +
            errorText(error));
    }
    // Reached when a failure came between connecting and the first disconnect. A card still
    // connected is reset here.
    if (card && card->isConnected()) {
        try {
            card->disconnect(PcscCard::Disposition::Reset);
        } catch (const std::exception &error) {
            log(QString::fromUtf8("Error disconnecting iterCard in finally: ") + errorText(error));
        }
    }
    card.reset();
    loop->isProcessingCard = false;
    // Every read attempt, successful or not, is followed by a 1.5 s pause before the next card
    // step. If the delay answers false, the flag stays set.
    _isInCooldown = true;
    if (!co_await toolkit::delay(this, 1500ms))
        co_return;
    _isInCooldown = false;
}

std::optional<QString> CardReaderProvider::_processDetectedCard(CardConnection &card)
{
    const std::optional<WalletContext> context = walletContext();
    // Without a wallet context the dispatch gets null.
    return CardDispatch().processDetectedCard(card, context ? &*context : nullptr);
}

void CardReaderProvider::_deliver(const QString &payload)
{
    // Remembered before the callback runs, so a repeat that arrives during the callback is already
    // recognised as a duplicate.
    _duplicates.remember(payload, QDateTime::currentDateTime());
    // A copy: the callback may replace itself.
    const CardReadCallback callback = _onCardRead;
    callback(payload);
}

// ---- the serial reader

std::optional<QString> CardReaderProvider::_findVtapDevice(const QStringList &portNames)
{
    // The upper-cased product, description, manufacturer and serial number are searched for
    // "VTAP", and the first port that matches wins. A port whose description throws is logged and
    // skipped.
    for (const QString &port : portNames) {
        try {
            const platform::serial::SerialPortDescription info =
                _platform.serialPorts->describe(port);
            const QStringList texts{info.usbProduct.toUpper(), info.description.toUpper(),
                                    info.usbManufacturer.toUpper(),
                                    info.usbSerialNumber.toUpper()};
            for (const QString &text : texts) {
                if (text.contains(QString::fromUtf8("VTAP"))) {
                    log(QString::fromUtf8("Found VTAP device: %1 (product: %2, description: %3)")
                            .arg(port, info.usbProduct, info.description));
                    return port;
                }
            }
        } catch (const std::exception &error) {
            log(QString::fromUtf8("Error checking device info for ") + port + QString::fromUtf8(": ") +
                errorText(error));
        }
    }
    _logRepeating(QStringLiteral("vtap-ports"),
                  QString::fromUtf8("No VTAP device found in available ports: ") +
                      portNames.join(QString::fromUtf8(", ")));
    return std::nullopt;
}

void CardReaderProvider::_connectToSerialDevice(const QString &portName)
{
    if (_isSerialConnected)
        return;
    // Counted before opening, so a failed open also uses up one of the three attempts.
    _connectionAttempts[portName] = _connectionAttempts.value(portName, 0) + 1;
    std::unique_ptr<platform::serial::SerialPort> opened;
    try {
        opened = _platform.serialPorts->open(portName);
    } catch (const std::exception &error) {
        log(QString::fromUtf8("Failed to open serial port: ") + errorText(error));
        return;
    }
    try {
        // 115200 baud, 8 data bits, no parity, 1 stop bit.
        opened->configure(115200, 8, platform::serial::SerialPort::Parity::None, 1);
        _serialPort = std::move(opened);
        _serialReader = std::make_unique<platform::serial::SerialReader>(_serialPort);
        // Each connection gets a new number. Signals from an older reader still in the queue carry
        // an old number and are ignored.
        const quint64 subscription = ++_serialSubscription;
        auto *reader = _serialReader.get();
        connect(reader, &platform::serial::SerialReader::chunk, this,
                [this, subscription](const QByteArray &bytes) {
                    if (subscription == _serialSubscription)
                        _handleSerialData(bytes);
                });
        connect(reader, &platform::serial::SerialReader::failed, this,
                [this, subscription](const QString &error) {
                    if (subscription != _serialSubscription)
                        return;
                    log(QString::fromUtf8("Serial port stream error: ") + error);
                    _handleSerialDisconnect();
                });
        connect(reader, &platform::serial::SerialReader::finished, this, [this, subscription] {
            if (subscription != _serialSubscription)
                return;
            log(QString::fromUtf8("Serial port stream closed (onDone)."));
            _handleSerialDisconnect();
        });
        reader->start();
        _isSerialConnected = true;
        // A port found by auto-detection becomes the preferred device and is stored, so later
        // starts try it directly.
        _preferredSerialDevice = portName;
        _storePreferredDevice(portName);
        _connectionAttempts.remove(portName);
        log(QString::fromUtf8("Successfully connected to serial device: ") + portName);
        _notify();
    } catch (const std::exception &error) {
        log(QString::fromUtf8("Error connecting to serial device ") + portName +
            QString::fromUtf8(": ") + errorText(error));
        _cleanupSerialPort();
        // If configure() threw, the port is still in opened and is closed here. Once it was moved,
        // _cleanupSerialPort() closed it.
        if (opened)
            opened->close();
        _isSerialConnected = false;
        _notify();
    }
}

void CardReaderProvider::_handleSerialData(const QByteArray &chunk)
{
    // fromUtf8 replaces malformed sequences with U+FFFD.
    const QString text = QString::fromUtf8(chunk).trimmed();
    log(QString::fromUtf8("Serial data received: ") + logSafeText(text));
    // Whitespace-only chunks are dropped, and so is any data while no callback is set. Both are
    // still logged above.
    if (text.isEmpty() || !_onCardRead)
        return;
    if (_duplicates.isDuplicate(text, QDateTime::currentDateTime())) {
        log(QString::fromUtf8("Ignoring duplicate/rapid scan: ") + logSafeText(text));
        return;
    }
    try {
        _deliver(text);
    } catch (const std::exception &error) {
        // The callback runs inside a signal delivery here, where an escaping failure would end
        // the program.
        log(QString::fromUtf8("Error handling serial data: ") + errorText(error));
    }
}

// Connected means the port is open and its name is still in the system's port list. Any failure
// while checking counts as disconnected.
bool CardReaderProvider::isSerialPortStillConnected()
{
    if (!_serialPort || !_isSerialConnected)
        return false;
    try {
        if (!_serialPort->isOpen()) {
            log(QString::fromUtf8("isSerialPortStillConnected: _serialPort.isOpen is false."));
            return false;
        }
        const QString name = _serialPort->name();
        if (!_platform.serialPorts->listPorts().contains(name)) {
            log(QString::fromUtf8("isSerialPortStillConnected: Port name ") + name +
                QString::fromUtf8(" no longer in available ports."));
            return false;
        }
    } catch (const std::exception &error) {
        log(QString::fromUtf8("Error in isSerialPortStillConnected: ") + errorText(error));
        return false;
    }
    return true;
}

void CardReaderProvider::_handleSerialDisconnect()
{
    // A second call, for example a failure followed by a finished signal, returns here once the
    // port is gone.
    if (!_isSerialConnected && !_serialPort)
        return;
    const QString name = _serialPort ? _serialPort->name() : QString::fromUtf8("unknown serial");
    log(QString::fromUtf8("Handling serial disconnect for ") + name + QString::fromUtf8("."));
    _isSerialConnected = false;
    _cleanupSerialPort();
    _notify();
}

void CardReaderProvider::_cleanupSerialPort()
{
    // Bumping the subscription first turns every lambda connected to the old reader into a no-op.
    ++_serialSubscription;
    if (_serialReader) {
        disconnect(_serialReader.get(), nullptr, this, nullptr);
        _serialReader->close();
        _serialReader.reset();
    }
    if (_serialPort) {
        _serialPort->close();
        _serialPort.reset();
    }
    _isSerialConnected = false;
}

void CardReaderProvider::_logRepeating(const QString &step, const QString &line)
{
    // pass() returns the line to write, or none when the step's record says to stay quiet.
    if (const std::optional<QString> written = _repeatedLines.pass(step, line))
        log(*written);
}

// ---- reader commands

QCoro::Task<> CardReaderProvider::_enablePolling(QString readerName)
{
    // A failure is only logged, and the card step still runs on this tick.
    log(QString::fromUtf8("Polling: Enabling for ") + readerName);
    QPointer<CardReaderProvider> self(this);
    const std::shared_ptr<platform::pcsc::ReaderEscape> escape = _platform.readerEscape;
    try {
        QList<QByteArray> commands;
        commands.append(platform::pcsc::escape::enablePolling());
        QCoro::Task<QList<QByteArray>> sending = escape->send(readerName, std::move(commands));
        co_await std::move(sending);
        if (self)
            log(QString::fromUtf8("Polling: Enabled for ") + readerName);
    } catch (const std::exception &error) {
        log(QString::fromUtf8("Polling: Error enabling: ") + errorText(error));
    }
}

// A valid pass gets the short beep. An invalid pass gets the red light and the long beep, unless
// "enableInvalidPassBeep" is stored as false, in which case it also gets the short beep. An absent
// preference counts as true.
QCoro::Task<> CardReaderProvider::playBeepForScanResult(bool isPassValidInDb)
{
    log(QString::fromUtf8("playBeepForScanResult called with isPassValidInDb: ") +
        QString::fromLatin1(isPassValidInDb ? "true" : "false"));
    if (isPassValidInDb) {
        co_await _sendPhysicalScanBeep();
    } else if (_platform.preferences->getBool(QString::fromUtf8("enableInvalidPassBeep"))
                   .value_or(true)) {
        co_await _sendInvalidPassBuzzer();
    } else {
        co_await _sendPhysicalScanBeep();
    }
}

QCoro::Task<> CardReaderProvider::_sendPhysicalScanBeep()
{
    // Beeps need a PC/SC reader; with only a serial device nothing sounds.
    if (!_isPcscConnected || _pcscReaderName.isEmpty()) {
        log(QString::fromUtf8("PhysicalScanBeep: No PCSC reader connected."));
        co_return;
    }
    const std::shared_ptr<platform::pcsc::ReaderEscape> escape = _platform.readerEscape;
    try {
        QList<QByteArray> commands;
        commands.append(platform::pcsc::escape::shortBeep());
        QCoro::Task<QList<QByteArray>> sending =
            escape->send(_pcscReaderName, std::move(commands));
        co_await std::move(sending);
    } catch (const std::exception &error) {
        log(QString::fromUtf8("PhysicalScanBeep: Error sending short beep: ") + errorText(error));
    }
}

QCoro::Task<> CardReaderProvider::_sendInvalidPassBuzzer()
{
    if (!_isPcscConnected || _pcscReaderName.isEmpty()) {
        log(QString::fromUtf8("InvalidBuzzer: No PCSC reader connected."));
        co_return;
    }
    // Reader and escape are taken before the 200 ms delay, so the commands go to the reader that
    // was current at the call.
    const QString reader = _pcscReaderName;
    const std::shared_ptr<platform::pcsc::ReaderEscape> escape = _platform.readerEscape;
    if (!co_await toolkit::delay(this, 200ms))
        co_return;
    QPointer<CardReaderProvider> self(this);
    QList<QByteArray> commands;
    commands.append(platform::pcsc::escape::redLightOn());
    commands.append(platform::pcsc::escape::longBeep());
    QCoro::Task<platform::pcsc::ReaderEscape::Exchange> sending =
        escape->exchange(reader, std::move(commands));
    const platform::pcsc::ReaderEscape::Exchange exchange = co_await std::move(sending);
    // The first failure, checked in the order context, card, release, is logged.
    const std::optional<QString> failure = exchange.contextFailure ? exchange.contextFailure
                                           : exchange.cardFailure  ? exchange.cardFailure
                                                                   : exchange.releaseFailure;
    if (failure)
        log(QString::fromUtf8("InvalidBuzzer: Error sending long signal: ") + *failure);
    // Once the red light was answered it is on, whatever failed after it (the long beep, the
    // disconnect, the release): it must still go off.
    if (!exchange.answers.isEmpty() && self) {
        // Two seconds later a new task turns the light off.
        QTimer::singleShot(2000, Qt::PreciseTimer, this,
                           [this] { toolkit::launch(this, _turnOffInvalidLed()); });
    }
}

QCoro::Task<> CardReaderProvider::_turnOffInvalidLed()
{
    // If the reader went away meanwhile, nothing is sent.
    if (!_isPcscConnected || _pcscReaderName.isEmpty())
        co_return;
    const QString reader = _pcscReaderName;
    const std::shared_ptr<platform::pcsc::ReaderEscape> escape = _platform.readerEscape;
    if (!co_await toolkit::delay(this, 100ms))
        co_return;
    try {
        QList<QByteArray> commands;
        commands.append(platform::pcsc::escape::lightsOff());
        QCoro::Task<QList<QByteArray>> sending = escape->send(reader, std::move(commands));
        co_await std::move(sending);
    } catch (const std::exception &error) {
        log(QString::fromUtf8("TurnOffLED: Error: ") + errorText(error));
    }
}
