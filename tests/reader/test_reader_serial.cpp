// The reader manager's serial path, with pseudo-terminals presented as VTAP devices and no
// PC/SC reader on the machine.
#include "fake_reader_escape.h"
#include "fixed_serial_ports.h"
#include "log_lines.h"
#include "pty_device.h"

#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "vpcd/pcscd_harness.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int slowMs = 15000;

struct Rig
{
    Rig()
    {
        CardReaderProvider::Platform platform;
        platform.serialPorts = ports;
        platform.readerEscape = std::make_shared<FakeReaderEscape>();
        platform.preferences = &preferences;
        provider = std::make_unique<CardReaderProvider>(platform);
        QObject::connect(provider.get(), &toolkit::ChangeNotifier::changed,
                         [this] { ++notifications; });
    }
    void start()
    {
        provider->startReading([this](const QString &payload) { payloads.append(payload); });
    }
    // Presents `device` as a VTAP reader among other ports.
    void present(PtyDevice &device)
    {
        ports->listed = {"/dev/ttyS0", device.path()};
        ports->descriptions["/dev/ttyS0"] = {
            "/dev/ttyS0", "Built-in serial port", "", "", "", 0, 0};
        ports->descriptions[device.path()] = {
            device.path(), "USB serial", "VTAP50 NFC Reader", "Dot Origin", "A1", 0x0403, 0x6015};
        ports->opener = [&device](const QString &name) {
            return name == device.path() ? device.open() : nullptr;
        };
    }

    QTemporaryDir dir;
    platform::PreferencesStore preferences{dir.filePath("preferences.json")};
    std::shared_ptr<FixedSerialPorts> ports = std::make_shared<FixedSerialPorts>();
    std::unique_ptr<CardReaderProvider> provider;
    QStringList payloads;
    int notifications = 0;
};

// Ticks end with the PC/SC step, which logs its failure while no pcscd runs.
const QString tickLine = "PCSC general error in timer";

} // namespace

class TestReaderSerial : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (vpcd::PcscdHarness::serviceAnswers())
            QSKIP("a pcscd is running; these tests need a machine without PC/SC readers");
    }

    // Auto-detection by the USB texts; each chunk one payload, trimmed; blanks and repeats
    // dropped; nothing written to the device.
    void chunksBecomePayloads()
    {
        PtyDevice device;
        QVERIFY(device.isValid());
        LogLines log;
        Rig rig;
        rig.present(device);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider->isSerialConnected(), slowMs);
        QCOMPARE(rig.notifications, 1);
        QCOMPARE(rig.provider->readerName(), device.path());
        QCOMPARE(rig.preferences.getString("preferredSerialDevice"), device.path());
        QVERIFY(log.has("Found VTAP device: " + device.path()));
        QVERIFY(log.has("Successfully connected to serial device: " + device.path()));

        device.send(" \r\n\t");
        QTRY_VERIFY_WITH_TIMEOUT(log.has("Serial data received: "), slowMs);
        device.send("  PASS-");
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 1, slowMs);
        device.send("1\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 2, slowMs);
        device.send("1");
        QTRY_VERIFY_WITH_TIMEOUT(log.has("Ignoring duplicate/rapid scan: 1"), slowMs);
        device.send("\xff"
                    "AB");
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 3, slowMs);
        QCOMPARE(rig.payloads, QStringList({"PASS-", "1", QString(QChar(0xfffd)) + "AB"}));
        QCOMPARE(device.written(), QByteArray());

        // A message cannot forge log lines: its control characters are logged escaped, and the
        // payload itself is delivered as it came.
        device.send("X\nCard reading stopped.\x1b[2J");
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 4, slowMs);
        QCOMPARE(rig.payloads.last(), QString("X\nCard reading stopped.\x1b[2J"));
        QVERIFY(log.has("Serial data received: X\\nCard reading stopped.\\x1b[2J"));
        QVERIFY(!log.has("Card reading stopped."));
    }

    // A vanished port is disconnected (listeners told); the next ticks try it three times.
    void portVanishes()
    {
        PtyDevice device;
        LogLines log;
        Rig rig;
        rig.present(device);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider->isSerialConnected(), slowMs);
        rig.ports->listed = {"/dev/ttyS0"};
        device.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.provider->isSerialConnected(), slowMs);
        QCOMPARE(rig.notifications, 2);
        QVERIFY(log.has("Handling serial disconnect for " + device.path() + "."));
        const QString attempt =
            "Attempting to connect to preferred serial device: " + device.path();
        QTRY_COMPARE_WITH_TIMEOUT(log.count(attempt), 3, slowMs);
        QTest::qWait(2500); // two more ticks of the one-second poll
        QCOMPARE(log.count(attempt), 3);
        QCOMPARE(rig.notifications, 2);
    }

    // An absent preferred device: one attempt on each of three ticks, then none, no notification.
    void preferredDeviceAbsent()
    {
        LogLines log;
        Rig rig;
        QCoro::waitFor(rig.preferences.setString("preferredSerialDevice", "/dev/ttyNONE"));
        rig.start();
        const QString attempt = "Attempting to connect to preferred serial device: /dev/ttyNONE";
        QTRY_COMPARE_WITH_TIMEOUT(log.count(attempt), 3, slowMs);
        QTest::qWait(2500); // two more ticks of the one-second poll
        QCOMPARE(log.count(attempt), 3);
        QCOMPARE(log.count("Failed to open serial port: No such file or directory"), 3);
        QCOMPARE(rig.notifications, 0);
    }

    // While stopped: the preference changes, nothing restarts, no notification.
    void setPreferredDeviceWhileStopped()
    {
        LogLines log;
        Rig rig;
        rig.provider->stopReading();
        QCoro::waitFor(rig.provider->setPreferredDevice(QString("/dev/ttyUSB7")));
        QCOMPARE(rig.preferences.getString("preferredSerialDevice"), QString("/dev/ttyUSB7"));
        QVERIFY(log.has("Preferred device set, but reader is not actively reading"));
        QCOMPARE(rig.notifications, 0);
        QCoro::waitFor(rig.provider->setPreferredDevice(std::nullopt));
        QVERIFY(!rig.preferences.containsKey("preferredSerialDevice"));
        QVERIFY(!log.has("Card reading started."));
    }
};

QTEST_GUILESS_MAIN(TestReaderSerial)
#include "test_reader_serial.moc"
