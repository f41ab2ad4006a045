// The settings page on the offscreen platform: the firmware read's answers and failures, the
// device scan and names, the automatic device entry, the stored preferences and their defaults,
// the notification, power, language and theme controls, the width rule, screenshots in both
// themes and languages, and the reader card's live state against a pcscd of the test's own.
#include "await_task.h"
#include "fake_firmware_escape.h"
#include "fixed_serial_ports.h"
#include "log_lines.h"

#include "l10n/localization_provider.h"
#include "platform/pcsc/pcsc_reader_escape.h"
#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "screens/settings/reader_firmware.h"
#include "screens/settings/serial_device_scan.h"
#include "screens/settings/settings_link_card.h"
#include "screens/settings/settings_reader_card.h"
#include "screens/settings/settings_screen.h"
#include "services/power_preference_signals.h"
#include "theme.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/radio_button.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "toolkit/toggle_switch.h"
#include "vpcd/pcscd_harness.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using platform::serial::SerialPortDescription;
using test_support::awaitTask;

namespace {

// Fills only the five fields the tests look at, and every other field keeps its default. The ids
// go in as plain ints, so 0x2f26 and 0x1 reach the scan unchanged and show later as "2f26" and
// "1".
SerialPortDescription port(const QString &name, const QString &description, const QString &product,
                           int vendorId, int productId)
{
    SerialPortDescription d;
    d.portName = name;
    d.description = description;
    d.usbProduct = product;
    d.vendorId = vendorId;
    d.productId = productId;
    return d;
}

// Serial ports whose listing itself fails.
class UnlistablePorts : public FixedSerialPorts
{
public:
    // The listing itself throws, not one port's description, so listDevices gives up on the whole
    // scan. deviceScan expects an empty list and the log line "Error loading serial devices:
    // Permission denied".
    QStringList listPorts() override
    {
        throw platform::serial::SerialError(QStringLiteral("Permission denied"));
    }
};

// An escape with only the throwing send(): exchange() is the interface's own.
class SendOnlyEscape : public platform::pcsc::ReaderEscape
{
public:
    // Only send() is overridden, so the interface's own exchange() has to go through it. With fail
    // unset, every command gets the same prepared answer, which sendOnlyEscape expects to read as
    // "1.0". With fail set, the PcscError leaves the coroutine before any answer is made.
    QCoro::Task<QList<QByteArray>> send(QString, QList<QByteArray> commands) override
    {
        if (fail)
            throw platform::pcsc::PcscError(QStringLiteral("SCardControl"), 0x8010001FL);
        co_return QList<QByteArray>(commands.size(), QByteArray::fromHex("e100000003312e30"));
    }
    // The test switches this between two reads on the same escape, so one object covers both the
    // answer path and the failure path.
    bool fail = false;
};

// One settings page with its own preferences file, serial ports, reader escape, reader manager,
// language, theme and power signals, in a root window with a localisation scope.
struct Page
{
    // Must stay first: members are built in declaration order, and preferences takes its file path
    // from dir, so dir must exist before it and outlive it. Each Page therefore starts from a
    // fresh, empty preferences file.
    QTemporaryDir dir;
    platform::PreferencesStore preferences{dir.filePath(QStringLiteral("preferences.json"))};
    // Tests fill listed and descriptions on this object before open().
    std::shared_ptr<FixedSerialPorts> ports = std::make_shared<FixedSerialPorts>();
    // Kept as its concrete type so tests can set prepared and inspect readers and sent.
    // readerEscape below holds the same object through the interface type.
    std::shared_ptr<FakeFirmwareEscape> escape = std::make_shared<FakeFirmwareEscape>();
    // This is the escape handed to the reader manager. liveReaderState swaps it for the system
    // escape, and that must happen before makeReader() runs, because the Platform is filled only
    // on that first call.
    std::shared_ptr<platform::pcsc::ReaderEscape> readerEscape = escape;
    std::unique_ptr<CardReaderProvider> reader;
    LocalizationProvider localization;
    AppTheme theme;
    PowerPreferenceSignals power;
    // Owns the window. The screen is reparented into it through the layout, so resetting root
    // destroys the screen too.
    std::unique_ptr<QWidget> root;
    // Not owned. It belongs to root once added to the layout and dangles after root is reset.
    SettingsScreen *screen = nullptr;

    // Creates the reader manager once and returns the same one on later calls, wired to this
    // page's ports, escape and preferences. open() and startReading() both call it, so whichever
    // runs first fixes the Platform.
    CardReaderProvider &makeReader()
    {
        if (!reader) {
            CardReaderProvider::Platform platform;
            platform.serialPorts = ports;
            platform.readerEscape = readerEscape;
            platform.preferences = &preferences;
            reader = std::make_unique<CardReaderProvider>(platform);
        }
        return *reader;
    }

    // Builds the window around a SettingsScreen that shares this page's reader manager,
    // preferences, localisation, theme and power signals. A locale set before this call is the one
    // the page is built in.
    SettingsScreen *open(QSize size = {1100, 1400})
    {
        makeReader();
        root = std::make_unique<QWidget>();
        localization.setLocale(localization.locale());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new SettingsScreen(
            SettingsScreen::Services{reader.get(), &preferences, &localization, &theme, &power});
        layout->addWidget(screen);
        root->resize(size);
        root->show();
        // A window that is never exposed only warns here instead of failing, so tests that check
        // state rather than pixels still run.
        if (!QTest::qWaitForWindowExposed(root.get()))
            qWarning("the page was not exposed");
        return screen;
    }

    SettingsReaderCard *card() const { return screen->readerCard(); }
    // Becomes true once the card stops reporting its device scan as loading. Tests poll it with
    // QTRY_VERIFY because the scan ends after open() returns.
    bool scanned() const { return !card()->devicesLoading(); }

    // The chooser's shown texts, in order.
    QStringList chooserTexts() const
    {
        QStringList texts;
        for (const toolkit::ComboItem &item : card()->deviceChooser()->items())
            texts << item.text;
        return texts;
    }

    QList<toolkit::InfoBar *> bars() const
    {
        // When no host is found, an empty list comes back, so tests can poll it before any bar
        // exists.
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(root.get());
        return host ? host->bars() : QList<toolkit::InfoBar *>{};
    }

    // Order matters here. The window goes first, and with it the screen that points at the reader
    // manager; then the manager is disposed. After the body, members are destroyed in reverse
    // order, so the reader is gone before the preferences and the temporary directory it was
    // given.
    ~Page()
    {
        root.reset();
        if (reader)
            reader->dispose();
    }
};

} // namespace

// Wrapped in do/while(false) so it reads as one statement. QSKIP returns from the calling
// function, so the macro must be used directly in a test slot, where it skips with the reason
// startPcscd() recorded.
#define REQUIRE_PCSCD()                                                                            \
    do {                                                                                           \
        if (!startPcscd())                                                                         \
            QSKIP(qPrintable("pcscd with the virtual reader is not available: " + _skipReason));   \
    } while (false)

// Test object run by QTEST_MAIN. One pcscd harness is shared by all the live tests and kept
// between them.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<vpcd::PcscdHarness> _pcscd;
    // Once a failed start sets this, it is never cleared. Every later live test then skips at once
    // with the same reason instead of retrying.
    QString _skipReason;

    // Returns true when the harness is already running; otherwise it starts a new one unless an
    // earlier start failed. A stopped harness, as liveReaderState leaves it, is replaced here.
    // When start() fails without giving a reason, a generic one is filled in so the skip message
    // is not blank.
    bool startPcscd()
    {
        if (_pcscd && _pcscd->isRunning())
            return true;
        if (!_skipReason.isEmpty())
            return false;
        _pcscd = std::make_unique<vpcd::PcscdHarness>(35998);
        if (!_pcscd->start(&_skipReason)) {
            _pcscd.reset();
            if (_skipReason.isEmpty())
                _skipReason = QStringLiteral("it did not start");
            return false;
        }
        return true;
    }

    // Saves the page's window as <name>.png in KIVORA_SCREENSHOT_DIR; true without one set.
    static bool saveScreenshot(Page &page, const QString &name)
    {
        // The same variable switches screenshots on in the live tests. Any failure to grab, create
        // the directory or write the file returns false and fails the caller's QVERIFY.
        const QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return true;
        const QImage image = page.root->grab().toImage();
        return !image.isNull() && QDir().mkpath(dir) &&
               image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // A page whose reader manager reads the virtual reader of the test's pcscd.
    static void startReading(Page &page)
    {
        // Goes through makeReader(), so a later open() shares this manager. The callback ignores
        // its string; the tests only watch the reader card's state.
        page.makeReader().startReading([](const QString &) {});
    }

private Q_SLOTS:
    // Turns off the qt.qpa logging categories through the environment, once before any test runs.
    void initTestCase() { qputenv("QT_LOGGING_RULES", "qt.qpa.*=false"); }
    // Destroying the harness stops the pcscd it started, if any.
    void cleanupTestCase() { _pcscd.reset(); }

    // The firmware command's answer: E1 00 00 00, the length n, then n characters.
    void firmwareAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The adjacent literals join into one hex string: header e1000000, length 04, then exactly
        // four characters, so the whole text is shown.
        QTest::newRow("version 1.23") << QByteArray("e100000004"
                                                    "312e3233")
                                      << "1.23";
        // A header with length 4 and no characters, and an empty answer, both give "Invalid
        // response". An answer with some characters but fewer than its length gives "Invalid
        // response format", so the two short cases are told apart.
        QTest::newRow("five bytes") << QByteArray("e100000004") << "Invalid response";
        QTest::newRow("nothing") << QByteArray() << "Invalid response";
        // Seven bytes in all: the five-byte header claims 9 characters, but only 2 follow.
        QTest::newRow("length 9, seven bytes") << QByteArray("e100000009"
                                                             "3132")
                                               << "Invalid response format";
        // Bytes past the stated length are dropped. Length 2 keeps the first two of four
        // characters, so "1." is shown.
        QTest::newRow("longer than its length") << QByteArray("e100000002"
                                                              "312e3233")
                                                << "1.";
    }
    void firmwareAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        // The column holds hex, so it is decoded before the parser sees the raw bytes.
        QCOMPARE(ReaderFirmware::versionFromAnswer(QByteArray::fromHex(answer)), shown);

        // The same answer through the read's steps.
        auto escape = std::make_shared<FakeFirmwareEscape>();
        // There is one prepared entry, so any further exchange would repeat it. The read must give
        // the same text as the parser did above.
        escape->prepared = {{FakeFirmwareEscape::answered(answer)}};
        QCOMPARE(awaitTask(ReaderFirmware::read(true, QStringLiteral("ACS ACR1252 1S CL Reader"),
                                                escape)),
                 shown);
        QCOMPARE(escape->readers, QStringList{"ACS ACR1252 1S CL Reader"});
        // value(0) yields an empty list when nothing was sent, so a missing exchange fails the
        // comparison instead of indexing out of range.
        QCOMPARE(escape->sent.value(0), QList<QByteArray>{QByteArray::fromHex("e000001800")});
    }

    // Each step's failure gives its own text; a failed release only logs and keeps the version.
    void firmwareFailures_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("step"); // 0 none, 1 context, 2 card, 3 release, 4 other
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        // When not connected, the read answers at once and sends nothing. The empty logged column
        // leaves the log unchecked.
        QTest::newRow("not connected") << false << 0 << "Reader not connected"
                                       << "";
        // A context failure shows a generic text but logs the full message. The logged line shows
        // the PcscError text: function name, then the error name and code in parentheses.
        QTest::newRow("context") << true << 1 << "Error connecting to reader"
                                 << "Error establishing PCSC context: SCardEstablishContext: "
                                    "SCARD_E_NO_SERVICE (0x8010001D)";
        // A card failure shows "Error: " followed by only the tail of the message, without the
        // SCardConnect prefix.
        QTest::newRow("unknown reader") << true << 2 << "Error: SCARD_E_UNKNOWN_READER (0x80100009)"
                                        << "";
        // The release failure comes after the answer was read, so the version still shows and the
        // failure is only logged.
        QTest::newRow("release") << true << 3 << "1.23"
                                 << "Error releasing PCSC context: SCardReleaseContext: "
                                    "SCARD_E_INVALID_HANDLE (0x80100003)";
        // The fake throws a plain runtime_error instead of returning an outcome, and the read
        // turns it into a fixed text.
        QTest::newRow("other") << true << 4 << "Error fetching version"
                               << "";
    }
    void firmwareFailures()
    {
        QFETCH(bool, connected);
        QFETCH(int, step);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        // Every row starts from a good answer. The context and card steps clear the answers, so no
        // command looks answered, while the release step keeps them.
        FakeFirmwareEscape::Prepared prepared{FakeFirmwareEscape::answered("e100000004312e3233")};
        if (step == 1) {
            prepared.outcome.answers.clear();
            // Outcomes carry failure texts, not exceptions; what() of a PcscError supplies the
            // message that the read later logs or trims.
            prepared.outcome.contextFailure =
                platform::pcsc::PcscError(QStringLiteral("SCardEstablishContext"), 0x8010001DL)
                    .what();
        } else if (step == 2) {
            prepared.outcome.answers.clear();
            prepared.outcome.cardFailure =
                platform::pcsc::PcscError(QStringLiteral("SCardConnect"), 0x80100009L).what();
        } else if (step == 3) {
            prepared.outcome.releaseFailure =
                platform::pcsc::PcscError(QStringLiteral("SCardReleaseContext"), 0x80100003L)
                    .what();
        }
        // Step 4 keeps the good answer but makes the fake throw after it has recorded the reader,
        // so readers still counts one exchange.
        prepared.throws = step == 4;
        auto escape = std::make_shared<FakeFirmwareEscape>();
        escape->prepared = {prepared};
        // Created before the read starts and searched afterwards. Its whole text goes into the
        // failure message.
        LogLines log;
        QCOMPARE(awaitTask(ReaderFirmware::read(connected, QStringLiteral("R"), escape)), shown);
        // A connected read reaches the escape once even when it fails; a disconnected read does
        // not reach it at all.
        QCOMPARE(escape->readers.size(), connected ? 1 : 0);
        if (!logged.isEmpty())
            QVERIFY2(log.has(logged), qPrintable(log.all()));
    }

    // An escape that only knows send(): its failure counts as the card's.
    void sendOnlyEscape()
    {
        auto escape = std::make_shared<SendOnlyEscape>();
        // Even with no exchange() of its own, the escape's send() answer still reaches the parser
        // and gives "1.0".
        QCOMPARE(awaitTask(ReaderFirmware::read(true, QStringLiteral("R"), escape)), "1.0");
        escape->fail = true;
        // The exception from send() is reported like a card failure: "Error: " plus the tail, with
        // the SCardControl prefix dropped.
        QCOMPARE(awaitTask(ReaderFirmware::read(true, QStringLiteral("R"), escape)),
                 "Error: SCARD_E_UNSUPPORTED_FEATURE (0x8010001F)");
    }

    // The rows pin down these rules. The product names the device, else the description, else the
    // port. The ids follow in lower-case hexadecimal without zero padding (0x0043 gives 43), and
    // they are left out when both are zero.
    void deviceNames_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty product, description and ids")
            << ""
            << "USB Serial Device" << 0x2341 << 0x0043 << "USB Serial Device (VID:2341 PID:43)";
        QTest::newRow("lower-case hexadecimal")
            << "VTAP100"
            << "x" << 0x1234 << 0xABCD << "VTAP100 (VID:1234 PID:abcd)";
        QTest::newRow("no ids") << "Unknown product"
                                << "ttyS0" << 0 << 0 << "Unknown product";
        // Vendor id 1 with product id 0 still prints both, so a zero product id alone does not
        // hide the ids.
        QTest::newRow("vendor id only") << "P"
                                        << "" << 1 << 0 << "P (VID:1 PID:0)";
        QTest::newRow("nothing but the port") << ""
                                              << "" << 0 << 0 << "/dev/ttyACM0";
    }
    void deviceNames()
    {
        QFETCH(QString, product);
        QFETCH(QString, description);
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        QFETCH(QString, shown);
        // The fields are, in order: port, description, product, vendor id, product id. The port is
        // the same in every row and shows only when both texts are empty.
        const SerialDeviceInfo device{QStringLiteral("/dev/ttyACM0"), description, product,
                                      vendorId, productId};
        QCOMPARE(SerialDeviceScan::formatDeviceName(device), shown);
    }

    // The scan reads every listed port; one that cannot be described is listed all the same.
    void deviceScan()
    {
        // /dev/ttyUSB9 is listed but has no entry in descriptions; the log line below reports that
        // as "Device not found".
        FixedSerialPorts ports;
        ports.listed = {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB9"};
        ports.descriptions["/dev/ttyACM0"] =
            port("/dev/ttyACM0", "VTAP100 NFC", "VTAP100", 0x2f26, 0x1);
        // A port with empty texts and zero ids gets the placeholders "Unknown device" and "Unknown
        // product" from the scan.
        ports.descriptions["/dev/ttyS0"] = port("/dev/ttyS0", "", "", 0, 0);
        LogLines log;
        // One entry per listed port, in the listed order.
        const QList<SerialDeviceInfo> devices = SerialDeviceScan::listDevices(ports);
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices[0].product, "VTAP100");
        QCOMPARE(devices[0].vendorId, 0x2f26);
        QCOMPARE(devices[1].description, "Unknown device");
        QCOMPARE(devices[1].product, "Unknown product");
        // The port whose description failed is still listed, with its own placeholder texts and
        // ids summing to zero.
        QCOMPARE(devices[2].portName, "/dev/ttyUSB9");
        QCOMPARE(devices[2].description, "Device information unavailable");
        QCOMPARE(devices[2].product, "Unknown");
        QCOMPARE(devices[2].vendorId + devices[2].productId, 0);
        QVERIFY(log.has("Error getting info for port /dev/ttyUSB9: Device not found"));

        UnlistablePorts unlistable;
        // A failed listing yields an empty list instead of an exception.
        QVERIFY(SerialDeviceScan::listDevices(unlistable).isEmpty());
        QVERIFY(log.has("Error loading serial devices: Permission denied"));
    }

    // The page lists the ports after the automatic entry, with the count, in both languages.
    void deviceChooser_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("count");
        QTest::newRow("no ports") << QStringList{} << "en"
                                  << QStringList{"Auto detect VTAP devices (recommended)"}
                                  << "0 devices found";
        // /dev/ttyS0 has an empty product, which the scan turns into "Unknown product" before
        // formatting. That text therefore shows, not its description "ttyS0".
        QTest::newRow("two ports, Croatian")
            << QStringList{"/dev/ttyACM0", "/dev/ttyS0"} << "hr"
            << QStringList{"Automatska detekcija VTAP uređaja (preporučeno)",
                           "VTAP100 (VID:2f26 PID:1)", "Unknown product"}
            << "Pronađeno 2 uređaja";
    }
    void deviceChooser()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        QFETCH(QString, count);
        Page page;
        // Set before open() so the page is built in that language.
        page.localization.setLocale(AppLocale(language));
        page.ports->listed = listed;
        page.ports->descriptions["/dev/ttyACM0"] =
            port("/dev/ttyACM0", "VTAP100 NFC", "VTAP100", 0x2f26, 0x1);
        page.ports->descriptions["/dev/ttyS0"] = port("/dev/ttyS0", "ttyS0", "", 0, 0);
        page.open();
        // The scan ends after open() returns, so wait for it before reading the chooser.
        QTRY_VERIFY(page.scanned());
        QCOMPARE(page.chooserTexts(), texts);
        QCOMPARE(page.card()->deviceCountText()->text(), count);
        QCOMPARE(page.card()->deviceChooser()->currentIndex(), 0);
        QVERIFY(page.card()->deviceChooser()->isVisibleTo(page.screen));
        // Once the scan is done, the progress ring gives way to the chooser.
        QVERIFY(!page.card()->devicesRing()->isVisibleTo(page.screen));
    }

    // Choosing the automatic entry removes the preference and tells the manager; choosing a
    // device stores it and names its product.
    void deviceChoice()
    {
        Page page;
        page.ports->listed = {"/dev/ttyACM0"};
        page.ports->descriptions["/dev/ttyACM0"] =
            port("/dev/ttyACM0", "VTAP100 NFC", "VTAP100", 0x2f26, 0x1);
        // Stored and awaited before open(), so the page finds the device already chosen.
        QVERIFY(awaitTask(page.preferences.setString("preferredSerialDevice", "/dev/ttyACM0")));
        page.open();
        QTRY_VERIFY(page.scanned());
        // The chooser's value is the stored path, so the device entry is selected, not the
        // automatic one.
        QCOMPARE(page.card()->deviceChooser()->value(), QVariant("/dev/ttyACM0"));

        // Counts change notices from the reader manager; the page sends one for each choice.
        QSignalSpy told(page.reader.get(), &toolkit::ChangeNotifier::changed);
        // activated() stands in for the user's pick; index 0 is the automatic entry.
        page.card()->deviceChooser()->activated(0);
        QTRY_COMPARE(told.size(), 1);
        // Choosing automatic removes the key rather than storing an empty value, and clears the
        // preference in the manager and the card alike.
        QVERIFY(!page.preferences.containsKey("preferredSerialDevice"));
        QCOMPARE(page.reader->preferredSerialDevice(), std::nullopt);
        QCOMPARE(page.card()->preferredSerialDevice(), std::nullopt);
        QCOMPARE(page.card()->deviceChooser()->currentIndex(), 0);
        // The confirmation bar appears asynchronously; last() is the newest one.
        QTRY_VERIFY(!page.bars().isEmpty());
        QCOMPARE(page.bars().last()->title(), "Device Preference Saved");
        QCOMPARE(page.bars().last()->message(), "Using automatic device detection");

        // Index 1 is the only listed device. Its path is stored and the bar names it by product.
        page.card()->deviceChooser()->activated(1);
        QTRY_COMPARE(told.size(), 2);
        QCOMPARE(page.preferences.getString("preferredSerialDevice"), "/dev/ttyACM0");
        QCOMPARE(page.reader->preferredSerialDevice(), "/dev/ttyACM0");
        QTRY_COMPARE(page.bars().last()->message(), "Preferred device set: VTAP100");
    }

    // Nothing stored: the defaults of the scanning path, the automatic entry and the beep on.
    void storedNothing()
    {
        Page page;
        page.open();
        const SettingsScreen::State &state = page.screen->state();
        QVERIFY(state.showNotifications);
        QVERIFY(!state.bringToForeground);
        QVERIFY(state.preventSystemSleep);
        QVERIFY(state.preventUsbSleep);
        // The sounds are stored as ids, and the choosers show display texts, so "alarm6" appears
        // as "Alarm 6".
        QCOMPARE(state.validPassSound, "reminder");
        QCOMPARE(state.invalidPassSound, "alarm6");
        QVERIFY(page.screen->systemSleepSwitch()->isChecked());
        QVERIFY(page.screen->usbSleepSwitch()->isChecked());
        QVERIFY(!page.screen->foregroundSwitch()->isChecked());
        QCOMPARE(page.screen->validSoundChooser()->currentText(), "Reminder");
        QCOMPARE(page.screen->invalidSoundChooser()->currentText(), "Alarm 6");
        QVERIFY(page.card()->invalidPassBeep());
        QCOMPARE(page.card()->preferredSerialDevice(), std::nullopt);
        // The device scan still runs with no ports listed and leaves the automatic entry chosen.
        QTRY_VERIFY(page.scanned());
        QCOMPARE(page.card()->deviceChooser()->currentIndex(), 0);
        // Not connected: disconnected chip, no beep switch, no version refresh, and the
        // firmware read answers without asking the reader.
        QCOMPARE(page.card()->statusChip()->text(), "Disconnected");
        QVERIFY(!page.card()->beepSwitch()->isVisibleTo(page.screen));
        QVERIFY(!page.card()->firmwareRefreshButton()->isVisibleTo(page.screen));
        // The firmware text is set asynchronously even with no reader connected, hence the QTRY.
        QTRY_COMPARE(page.card()->firmwareVersion(), "Reader not connected");
        // No exchange was recorded, so the not-connected answer never reached the escape.
        QVERIFY(page.escape->readers.isEmpty());
        QCOMPARE(page.card()->protocolText()->text(), "-");
        // Reading wrote nothing.
        QVERIFY(!page.preferences.containsKey("showNotifications"));
        QVERIFY(!page.preferences.containsKey("preventSystemSleep"));
    }

    void soundChoices()
    {
        // The texts are compared exactly, so "Alarm10" without a space and "Call 10" with one are
        // both pinned.
        const QList<toolkit::ComboItem> choices = SettingsScreen::soundChoices();
        QCOMPARE(choices.size(), 25);
        QCOMPARE(choices.first().value, QVariant("none"));
        QCOMPARE(choices.first().text, "No Sound");
        QCOMPARE(choices.at(14).value, QVariant("alarm10"));
        QCOMPARE(choices.at(14).text, "Alarm10");
        QCOMPARE(choices.last().value, QVariant("call10"));
        QCOMPARE(choices.last().text, "Call 10");
    }

    // Notifications off hide both choosers; on again shows them with the stored sounds.
    void notificationsOffAndOn()
    {
        Page page;
        // Stored before open() so the choosers start on these values instead of the defaults.
        QVERIFY(awaitTask(page.preferences.setString("validPassSound", "mail")));
        QVERIFY(awaitTask(page.preferences.setString("invalidPassSound", "call3")));
        page.open();
        // isVisible() rather than isVisibleTo(), since the window is shown and real visibility is
        // wanted.
        QVERIFY(page.screen->soundChoosers()->isVisible());
        QCOMPARE(page.screen->validSoundChooser()->currentText(), "Mail");
        // A real mouse click, so the whole path from click to stored value is exercised; hiding
        // follows asynchronously.
        QTest::mouseClick(page.screen->notificationsSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!page.screen->soundChoosers()->isVisible());
        QCOMPARE(page.preferences.getBool("showNotifications"), false);
        QTest::mouseClick(page.screen->notificationsSwitch(), Qt::LeftButton);
        QTRY_VERIFY(page.screen->soundChoosers()->isVisible());
        QCOMPARE(page.preferences.getBool("showNotifications"), true);
        QCOMPARE(page.screen->validSoundChooser()->currentText(), "Mail");
        QCOMPARE(page.screen->invalidSoundChooser()->currentText(), "Call 3");

        // Index 0 is "none", the first sound choice. It is written to the preferences and mirrored
        // in state().
        page.screen->invalidSoundChooser()->activated(0);
        QTRY_COMPARE(page.preferences.getString("invalidPassSound"), "none");
        QCOMPARE(page.screen->state().invalidPassSound, "none");
        QTest::mouseClick(page.screen->foregroundSwitch(), Qt::LeftButton);
        QTRY_COMPARE(page.preferences.getBool("bringToForeground"), true);
    }

    // Each power switch stores its value before the power services are asked.
    void powerSwitches()
    {
        Page page;
        page.open();
        // Records the order of power requests. Each handler first checks that the preference
        // already holds the requested value, which shows the store happens before the signal.
        QList<std::pair<QString, bool>> requests;
        connect(&page.power, &PowerPreferenceSignals::systemSleepPreventionRequested, this,
                [&](bool on) {
                    QCOMPARE(page.preferences.getBool("preventSystemSleep"), on);
                    requests.append({"system", on});
                });
        connect(&page.power, &PowerPreferenceSignals::usbSleepPreventionRequested, this,
                [&](bool on) {
                    QCOMPARE(page.preferences.getBool("preventUsbSleep"), on);
                    requests.append({"usb", on});
                });
        // The system switch starts on, so one click requests false.
        QTest::mouseClick(page.screen->systemSleepSwitch(), Qt::LeftButton);
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0), std::pair(QString("system"), false));
        QVERIFY(!page.screen->state().preventSystemSleep);
        // Two clicks on the USB switch give two requests, off then on, in that order.
        QTest::mouseClick(page.screen->usbSleepSwitch(), Qt::LeftButton);
        QTest::mouseClick(page.screen->usbSleepSwitch(), Qt::LeftButton);
        QTRY_COMPARE(requests.size(), 3);
        QCOMPARE(requests.at(1), std::pair(QString("usb"), false));
        QCOMPARE(requests.at(2), std::pair(QString("usb"), true));
    }

    // The active language chosen again writes nothing; the other one applies at once.
    void language()
    {
        Page page;
        page.open();
        QCOMPARE(page.screen->languageChooser()->currentText(), "English");
        QSignalSpy notified(&page.localization, &toolkit::ChangeNotifier::changed);
        // Index 0 is the language already active. After a short wait, no change has been announced
        // and no locale key written.
        page.screen->languageChooser()->activated(0);
        QTest::qWait(50);
        QCOMPARE(notified.size(), 0);
        QVERIFY(!page.preferences.containsKey("locale"));

        // Index 1 switches to Croatian: stored as "hr", applied to the provider and visible on the
        // reader card's chip.
        page.screen->languageChooser()->activated(1);
        QTRY_COMPARE(page.preferences.getString("locale"), "hr");
        QCOMPARE(page.localization.locale().languageCode(), "hr");
        QTRY_COMPARE(page.card()->statusChip()->text(), "Odspojen");
        QCOMPARE(page.screen->languageChooser()->currentText(), "Hrvatski");
        QCOMPARE(page.screen->themeButton(0)->text(), "Sistemska zadana");
        // A change from elsewhere shows in the chooser.
        page.localization.setLocale(AppLocale("en"));
        QTRY_COMPARE(page.screen->languageChooser()->currentText(), "English");
    }

    void theme()
    {
        Page page;
        page.open();
        // Buttons are indexed by the ThemeMode value; with nothing stored, the system mode is
        // checked.
        QVERIFY(page.screen->themeButton(int(toolkit::ThemeMode::System))->isChecked());
        // The click applies the mode at once, so a plain QCOMPARE follows.
        QTest::mouseClick(page.screen->themeButton(int(toolkit::ThemeMode::Dark)), Qt::LeftButton);
        QCOMPARE(page.theme.mode(), toolkit::ThemeMode::Dark);
        // Changing the theme outside the page moves the check to the matching button.
        page.theme.setMode(toolkit::ThemeMode::Light);
        QVERIFY(page.screen->themeButton(int(toolkit::ThemeMode::Light))->isChecked());
    }

    // A click on the message preferences card goes to its page.
    void messagePreferencesLink()
    {
        Page page;
        // open() is not used here, so the reader manager must exist before the route factory reads
        // page.reader.
        page.makeReader();
        std::vector<toolkit::Route> routes;
        // /settings builds a fresh SettingsScreen from the page's services; its child route
        // message-preferences only shows a label.
        routes.push_back(toolkit::Route::page(
            QStringLiteral("/settings"),
            [&page](const toolkit::RouteState &) -> QWidget * {
                return new SettingsScreen(
                    SettingsScreen::Services{page.reader.get(), &page.preferences,
                                             &page.localization, &page.theme, &page.power});
            },
            {toolkit::Route::page(
                QStringLiteral("message-preferences"),
                [](const toolkit::RouteState &) { return new QLabel("channels"); })}));
        page.root = std::make_unique<QWidget>();
        // The router starts at /settings, so its current page is the SettingsScreen the factory
        // made.
        toolkit::Router router(std::move(routes), QStringLiteral("/settings"));
        auto *layout = new QVBoxLayout(page.root.get());
        layout->addWidget(router.view());
        page.root->resize(1000, 1400);
        page.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.root.get()));
        auto *screen = qobject_cast<SettingsScreen *>(router.currentPage());
        QVERIFY(screen);
        // The click goes to the card widget itself, and the route then changes asynchronously to
        // the child path.
        QTest::mouseClick(screen->messagePreferencesCard(), Qt::LeftButton);
        QTRY_COMPARE(router.location(), "/settings/message-preferences");
        page.root.reset();
    }

    // Cards take the page's width below a 700-wide window, else 80 % of it.
    void widthRule_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("full");
        // 640 is below the 700 threshold, so cards span the whole available width. 1200 is above
        // it, so cards take four fifths.
        QTest::newRow("narrow") << 640 << true;
        QTest::newRow("wide") << 1200 << false;
    }
    void widthRule()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, full);
        Page page;
        page.open({windowWidth, 900});
        auto *scroll = page.screen->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // available is the viewport width less 48. With integer arithmetic, an available width of
        // 1001 gives 4004 / 5 = 800 for the wide window.
        const int available = scroll->viewport()->width() - 48;
        QTRY_COMPARE(page.screen->cards().first()->width(), full ? available : available * 4 / 5);
        QCOMPARE(page.screen->cards().size(), 6);
        for (QWidget *card : page.screen->cards())
            QCOMPARE(card->width(), page.screen->cards().first()->width());
    }

    // Screenshots of the page in both themes and languages, with a PC/SC reader connected
    // would need pcscd; this one shows a listed serial device and the disconnected card.
    void screenshots()
    {
        // Skipped, not failed, when no directory is set, unlike saveScreenshot, which passes
        // quietly.
        const QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("KIVORA_SCREENSHOT_DIR is not set");
        QVERIFY(QDir().mkpath(dir));
        Page page;
        page.ports->listed = {"/dev/ttyACM0", "/dev/ttyS0"};
        page.ports->descriptions["/dev/ttyACM0"] =
            port("/dev/ttyACM0", "VTAP100 NFC", "VTAP100", 0x2f26, 0x1);
        page.ports->descriptions["/dev/ttyS0"] = port("/dev/ttyS0", "ttyS0", "", 0, 0);
        page.open({1100, 1500});
        QTRY_VERIFY(page.scanned());
        // Four shots, each language in light and dark, named settings-<theme>-<language>.
        for (const char *language : {"en", "hr"}) {
            for (const auto &[name, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                             std::pair{"dark", toolkit::ThemeMode::Dark}}) {
                page.localization.setLocale(AppLocale(QString::fromLatin1(language)));
                // The process-wide toolkit theme and the page's AppTheme are both set to the same
                // mode before each shot.
                toolkit::Theme::instance().setMode(mode);
                page.theme.setMode(mode);
                // A short wait lets the page repaint in the new language and theme before the
                // grab.
                QTest::qWait(100);
                QVERIFY(saveScreenshot(page, QStringLiteral("settings-%1-%2").arg(name, language)));
            }
        }
        // The toolkit theme is process-wide, so it is put back to light for the tests that follow.
        toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);
    }

    // The system's exchange tells its failures apart: no service is a context failure, a reader
    // that is not there a card failure (and the context is still released).
    void liveExchangeFailures()
    {
        // The real PC/SC escape, not the fake; these checks need the system's own error reporting.
        platform::pcsc::PcscReaderEscape escape;
        const QList<QByteArray> command{QByteArray::fromHex("e000001800")};
        // Runs only when the service does not answer. The exchange then fails at establishing the
        // context and reports no card or release failure.
        if (!vpcd::PcscdHarness::serviceAnswers()) {
            const auto outcome =
                awaitTask(escape.exchange(QStringLiteral("Virtual PCD 00 00"), command));
            QVERIFY(outcome.contextFailure);
            QVERIFY2(outcome.contextFailure->startsWith("SCardEstablishContext: "),
                     qPrintable(*outcome.contextFailure));
            QVERIFY(!outcome.cardFailure && !outcome.releaseFailure);
            // read() through the system escape turns that context failure into the generic
            // connection text.
            QCOMPARE(awaitTask(ReaderFirmware::read(true, QStringLiteral("Virtual PCD 00 00"),
                                                    platform::pcsc::ReaderEscape::system())),
                     "Error connecting to reader");
        }
        // Everything below needs a running pcscd, which this may start.
        REQUIRE_PCSCD();
        // A reader name the service does not know: the context is made, the connect fails, and the
        // release still succeeds.
        const auto absent =
            awaitTask(escape.exchange(QStringLiteral("No Such Reader 00 00"), command));
        QVERIFY(!absent.contextFailure);
        QVERIFY(absent.cardFailure);
        QVERIFY2(absent.cardFailure->startsWith("SCardConnect: "), qPrintable(*absent.cardFailure));
        QVERIFY(!absent.releaseFailure);
        QVERIFY(absent.answers.isEmpty());
        // The expected text is built from failureTail() of the same card failure, so it does not
        // depend on the exact code returned.
        QCOMPARE(awaitTask(ReaderFirmware::read(true, QStringLiteral("No Such Reader 00 00"),
                                                platform::pcsc::ReaderEscape::system())),
                 "Error: " + ReaderFirmware::failureTail(*absent.cardFailure));
    }

    // The reader card follows the reader manager: connected with the virtual reader (PC/SC,
    // USB, its name, the beep switch and the version refresh), the firmware read through the
    // real service, "Refresh Connection", and disconnected when pcscd goes away.
    void liveReaderState()
    {
        REQUIRE_PCSCD();
        Page page;
        // Swapped for the system escape before startReading() creates the reader manager, so
        // firmware reads go to the real service.
        page.readerEscape = platform::pcsc::ReaderEscape::system();
        startReading(page);
        page.open();
        SettingsReaderCard *card = page.card();
        // Detecting the virtual reader can take a while, hence the 15-second wait.
        QTRY_COMPARE_WITH_TIMEOUT(card->statusChip()->text(), "Connected", 15000);
        QCOMPARE(card->readerNameText()->text(), vpcd::PcscdHarness::firstReaderName());
        QCOMPARE(card->protocolText()->text(), "PC/SC");
        QCOMPARE(card->connectionTypeText()->text(), "USB");
        QVERIFY(card->beepSwitch()->isVisibleTo(page.screen));
        QVERIFY(card->firmwareRefreshButton()->isVisibleTo(page.screen));

        // The virtual reader refuses control commands: the failure's tail is shown.
        QTest::mouseClick(card->firmwareRefreshButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(card->firmwareVersion().startsWith("Error: SCARD_"), 15000);
        // Only the tail of the failure is shown, so the function name must not appear.
        QVERIFY2(!card->firmwareVersion().contains("SCardControl"),
                 qPrintable(card->firmwareVersion()));
        QCOMPARE(card->firmwareText()->text(), card->firmwareVersion());
        QVERIFY(saveScreenshot(page, QStringLiteral("settings-connected-light-en")));
        // Croatian and dark for the second shot, then both are put back to English and light,
        // because the checks below compare English texts.
        page.localization.setLocale(AppLocale(QStringLiteral("hr")));
        toolkit::Theme::instance().setMode(toolkit::ThemeMode::Dark);
        QTest::qWait(100);
        QVERIFY(saveScreenshot(page, QStringLiteral("settings-connected-dark-hr")));
        toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);
        page.localization.setLocale(AppLocale(QStringLiteral("en")));

        // Turning the beep off is stored under enableInvalidPassBeep and mirrored on the card.
        QTest::mouseClick(card->beepSwitch(), Qt::LeftButton);
        QTRY_COMPARE(page.preferences.getBool("enableInvalidPassBeep"), false);
        QVERIFY(!card->invalidPassBeep());

        {
            // Scoped so it captures the lines logged from the refresh click on.
            LogLines log;
            QTest::mouseClick(card->refreshConnectionButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(
                log.has("Reader re-initialization process started after refresh."), 15000);
            QVERIFY(log.has("Manual connection refresh requested."));
        }
        QTRY_COMPARE_WITH_TIMEOUT(card->statusChip()->text(), "Connected", 15000);

        // Stopping pcscd must take the card to disconnected, hiding the beep switch and clearing
        // the protocol.
        _pcscd->stop();
        QTRY_COMPARE_WITH_TIMEOUT(card->statusChip()->text(), "Disconnected", 15000);
        QVERIFY(!card->beepSwitch()->isVisibleTo(page.screen));
        QCOMPARE(card->protocolText()->text(), "-");
        // The manager is stopped before pcscd is started again; startPcscd() replaces the stopped
        // harness for later tests.
        page.reader->stopReading();
        QVERIFY(startPcscd());
    }

    // Two reads in flight: the one started last is shown, even when the earlier one ends later.
    void newestFirmwareReadWins()
    {
        REQUIRE_PCSCD();
        Page page;
        // This page keeps the fake escape for firmware reads, while the connected state still
        // needs pcscd.
        startReading(page);
        page.open();
        QTRY_COMPARE_WITH_TIMEOUT(page.card()->statusChip()->text(), "Connected", 15000);
        // Waits for the read the connection started, so it cannot take one of the outcomes
        // prepared below. readers is then cleared to count only the clicks.
        QTRY_VERIFY(page.card()->firmwareVersion() != ReaderFirmware::unknownText());
        page.escape->readers.clear();
        // The first click takes the delayed entry, since more than one is queued. The second takes
        // the last, undelayed one, which would then repeat for any later exchange.
        page.escape->prepared = {{FakeFirmwareEscape::answered("e100000004312e3030"), 400ms},
                                 {FakeFirmwareEscape::answered("e100000004322e3030")}};
        QTest::mouseClick(page.card()->firmwareRefreshButton(), Qt::LeftButton);
        QTest::mouseClick(page.card()->firmwareRefreshButton(), Qt::LeftButton);
        // The second read finishes first and is shown.
        QTRY_COMPARE(page.card()->firmwareVersion(), "2.00");
        // 600 ms outlasts the 400 ms delay, so the first read has ended by now and has still not
        // replaced the newer text.
        QTest::qWait(600);
        QCOMPARE(page.escape->readers.size(), 2);
        QCOMPARE(page.card()->firmwareVersion(), "2.00");
        QCOMPARE(page.card()->firmwareText()->text(), "2.00");

        // A read that ends after the page closed is dropped.
        page.escape->prepared = {{FakeFirmwareEscape::answered("e100000004332e3030"), 200ms}};
        // Clicked, then the window is destroyed at once; the 200 ms delay makes the answer arrive
        // after the page is gone.
        QTest::mouseClick(page.card()->firmwareRefreshButton(), Qt::LeftButton);
        page.root.reset();
        QTest::qWait(400);
        // The exchange did happen, three in all; only its result had nowhere to go.
        QCOMPARE(page.escape->readers.size(), 3);
        // Stopped here, before the Page destructor disposes the manager.
        page.reader->stopReading();
    }
};

// Creates the application the widget tests need and runs each private slot as a test. The moc
// include follows because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
