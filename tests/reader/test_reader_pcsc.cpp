// The reader manager's PC/SC path against a real pcscd with the virtual reader driver, and its
// feedback commands recorded at the escape-command layer.
#include "fake_reader_escape.h"
#include "fixed_serial_ports.h"
#include "log_lines.h"
#include "recording_card.h"

#include "platform/pcsc/escape_commands.h"
#include "platform/pcsc/pcsc_context.h"
#include "platform/pcsc/pcsc_error.h"
#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"
#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"
#include "wallet/virtual_google_wallet.h"
#include "wallet/virtual_tag.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace virtual_wallet;
namespace escape = platform::pcsc::escape;

namespace {

const quint32 collectorId = 12345678;
constexpr int slowMs = 15000;

// One manager with recorded deliveries and notifications, on a preferences file of its own.
struct Rig
{
    explicit Rig(const QElapsedTimer &clock,
                 std::chrono::milliseconds cardWaitRearm = std::chrono::seconds(5))
        : clock(clock)
    {
        CardReaderProvider::Platform platform;
        platform.cardWaitRearm = cardWaitRearm;
        platform.serialPorts = ports;
        platform.readerEscape = escape;
        platform.preferences = &preferences;
        provider = std::make_unique<CardReaderProvider>(platform);
        QObject::connect(provider.get(), &toolkit::ChangeNotifier::changed,
                         [this] { ++notifications; });
    }

    void start()
    {
        provider->startReading([this](const QString &payload) {
            payloads.append(payload);
            deliveredAt.append(clock.elapsed());
        });
    }

    const QElapsedTimer &clock;
    QTemporaryDir dir;
    platform::PreferencesStore preferences{dir.filePath("preferences.json")};
    std::shared_ptr<FakeReaderEscape> escape = std::make_shared<FakeReaderEscape>();
    std::shared_ptr<FixedSerialPorts> ports = std::make_shared<FixedSerialPorts>();
    std::unique_ptr<CardReaderProvider> provider;
    QStringList payloads;
    QList<qint64> deliveredAt;
    int notifications = 0;
};

int countSent(const FakeReaderEscape &escape, const QByteArray &command)
{
    int n = 0;
    for (const auto &sent : escape.sent)
        n += int(sent.commands.count(command));
    return n;
}

} // namespace

#define REQUIRE_PCSCD()                                                                            \
    do {                                                                                           \
        if (!_pcscd || !_pcscd->isRunning())                                                       \
            QSKIP(qPrintable("pcscd with the virtual reader is not available: " + _skipReason));   \
    } while (false)

class TestReaderPcsc : public QObject
{
    Q_OBJECT

    std::unique_ptr<vpcd::PcscdHarness> _pcscd;
    QString _skipReason;
    TestKey _account;
    QElapsedTimer _clock;

    std::shared_ptr<VirtualCard> makeCard(const QString &kind, QString *payload)
    {
        if (kind == "apple") {
            *payload = QString("member-0001") + QChar(0);
            return std::make_shared<VirtualAppleWallet>(_account.key.get(), "pass.owner42.tpl1",
                                                        "member-0001");
        }
        if (kind == "google") {
            *payload = "GW-5";
            return std::make_shared<VirtualGoogleWallet>(_account.key.get(), collectorId,
                                                         QByteArray("GW-5\0\0", 6),
                                                         VirtualGoogleWallet::Options());
        }
        *payload = "04A1B2C3";
        return std::make_shared<VirtualTag>(QByteArray::fromHex("04a1b2c3"));
    }

    void withAccount(Rig &rig)
    {
        const QString pem = _account.pem;
        rig.provider->setContext([pem]() -> std::optional<WalletContext> {
            WalletContext context;
            context.effectiveUserId = "owner42";
            context.privateKeyPem = pem;
            context.collectorId = QString::number(collectorId);
            context.templates.append(QVariantMap{{"id", "tpl1"}});
            return context;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        _clock.start();
        _account = TestKey::generate();
        const TestKey fallback = TestKey::generate();
        qputenv("KIVORA_FALLBACK_WALLET_KEY", fallback.pem.toUtf8());
        qputenv("KIVORA_FALLBACK_PASS_TYPE_ID", "pass.io.kivora.fallback");
        qputenv("KIVORA_VAS_URL", "https://kivora.io");
        _pcscd = std::make_unique<vpcd::PcscdHarness>();
        if (!_pcscd->start(&_skipReason))
            _pcscd.reset();
    }

    void cleanupTestCase() { _pcscd.reset(); }

    void errorNames_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("noReader");
        QTest::newRow("no readers") << qint64(0x8010002E) << "SCARD_E_NO_READERS_AVAILABLE" << true;
        QTest::newRow("service stopped") << qint64(0x8010001E) << "SCARD_E_SERVICE_STOPPED" << true;
        QTest::newRow("no service") << qint64(0x8010001D) << "SCARD_E_NO_SERVICE" << true;
        QTest::newRow("removed card") << qint64(0x80100069) << "SCARD_E_UNKNOWN" << false;
        QTest::newRow("sharing") << qint64(0x8010000B) << "SCARD_E_SHARING_VIOLATION" << false;
    }
    void errorNames()
    {
        QFETCH(qint64, code);
        QFETCH(QString, name);
        QFETCH(bool, noReader);
        const platform::pcsc::PcscError error("SCardListReaders", long(code));
        QVERIFY2(QString(error.what()).startsWith("SCardListReaders: " + name + " (0x"), error.what());
        QCOMPARE(error.meansNoReader(), noReader);
    }

    // A card or phone left on the reader is read after every cool-down and delivered again only
    // once the duplicate window has passed; only the first of the two readers is served.
    void heldCardReadAgainAfterEachCooldown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Apple") << "apple";
        QTest::newRow("Google") << "google";
        QTest::newRow("tag") << "tag";
    }
    void heldCardReadAgainAfterEachCooldown()
    {
        REQUIRE_PCSCD();
        QFETCH(QString, kind);
        QString payload;
        auto card = std::make_shared<RecordingCard>(makeCard(kind, &payload), _clock);
        vpcd::VpcdBridge bridge(_pcscd->port());
        vpcd::VpcdBridge second(_pcscd->port() + 1);
        second.insert(std::make_shared<VirtualTag>(QByteArray::fromHex("0badcafe")));
        bridge.insert(card);
        LogLines log;
        Rig rig(_clock);
        withAccount(rig);
        rig.start();

        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 2, slowMs);
        QCOMPARE(rig.payloads, QStringList({payload, payload}));
        QVERIFY2(rig.deliveredAt[1] - rig.deliveredAt[0] > 2000, qPrintable(log.all()));
        const QList<qint64> taps = card->taps();
        QVERIFY(taps.size() >= 2);
        for (qsizetype i = 1; i < taps.size(); ++i)
            QVERIFY2(taps[i] - taps[i - 1] >= 1400, "a tap during the cool-down");

        QVERIFY(rig.provider->isPcscConnected());
        QCOMPARE(rig.provider->readerName(), vpcd::PcscdHarness::firstReaderName());
        QCOMPARE(second.commandCount(), 0);
        QCOMPARE(log.count("PCSC reader connected: " + vpcd::PcscdHarness::firstReaderName()), 1);
        QVERIFY(rig.notifications >= 1);
        QCOMPARE(countSent(*rig.escape, escape::enablePolling()), 1);
        QCOMPARE(rig.escape->sent.first().reader, vpcd::PcscdHarness::firstReaderName());
    }

    // A different payload is not held back by the window: it is delivered on its first read.
    void differentPayloadDeliveredAtOnce()
    {
        REQUIRE_PCSCD();
        vpcd::VpcdBridge bridge(_pcscd->port());
        bridge.insert(std::make_shared<VirtualTag>(QByteArray::fromHex("04a1b2c3")));
        LogLines log;
        Rig rig(_clock);
        rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 1, slowMs);
        auto next = std::make_shared<VirtualTag>(QByteArray::fromHex("04ddeeff"));
        bridge.insert(next);
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 2, slowMs);
        QCOMPARE(rig.payloads, QStringList({"04A1B2C3", "04DDEEFF"}));
        QCOMPARE(next->commands().size(), 2); // select and UID: one read
        QVERIFY(!log.has("Ignoring duplicate/rapid scan: 04DDEEFF"));
    }

    // A phone pulled away in the middle of its exchange yields nothing.
    void cardRemovedMidExchange()
    {
        REQUIRE_PCSCD();
        vpcd::VpcdBridge bridge(_pcscd->port());
        QString payload;
        bridge.insert(makeCard("apple", &payload));
        bridge.removeAtCommand(2);
        LogLines log;
        Rig rig(_clock);
        withAccount(rig);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(bridge.commandCount() >= 2, slowMs);
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("Mobile wallet detected but payload extraction failed"),
                                  qPrintable(log.all()),
                                  slowMs);
        QVERIFY(rig.payloads.isEmpty());

        // After the cool-down the manager waits for the next card, and it goes away cleanly
        // with that wait still open.
        QTest::qWait(2500);
        rig.provider.reset();

        // The virtual reader's driver reports the pulled card's reconnection as no change at all,
        // so pcscd would hold the slot empty for good: later tests get a fresh service.
        _pcscd->stop();
        QVERIFY2(_pcscd->start(&_skipReason), qPrintable(_skipReason));
    }

    // pcscd going away drops the reader (listeners told); when it is back the reader is served
    // again, polling enabled anew, and cards read.
    void serviceStoppedAndStartedAgain()
    {
        REQUIRE_PCSCD();
        vpcd::VpcdBridge bridge(_pcscd->port());
        bridge.insert(std::make_shared<VirtualTag>(QByteArray::fromHex("04a1b2c3")));
        LogLines log;
        Rig rig(_clock);
        rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 1, slowMs);
        const int served = rig.notifications;

        _pcscd->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.provider->isPcscConnected(), slowMs);
        QCOMPARE(rig.notifications, served + 1);
        QCOMPARE(rig.provider->readerName(), QString());
        QVERIFY(log.has("PCSC general error in timer (e.g., establishContext, listReaders): "
                        "SCardEstablishContext: SCARD_E_NO_SERVICE"));

        QVERIFY2(_pcscd->start(&_skipReason), qPrintable(_skipReason));
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider->isPcscConnected(), slowMs);
        QCOMPARE(rig.notifications, served + 2);
        QCOMPARE(countSent(*rig.escape, escape::enablePolling()), 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 2, slowMs);
    }

    // The second start replaces the first loop: taps of the held card stay a cool-down apart.
    void startReadingTwiceRunsOneLoop()
    {
        REQUIRE_PCSCD();
        QString payload;
        auto card = std::make_shared<RecordingCard>(makeCard("tag", &payload), _clock);
        vpcd::VpcdBridge bridge(_pcscd->port());
        bridge.insert(card);
        LogLines log;
        Rig rig(_clock);
        rig.start();
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(card->taps().size() >= 3, slowMs);
        const QList<qint64> taps = card->taps();
        for (qsizetype i = 1; i < taps.size(); ++i)
            QVERIFY2(taps[i] - taps[i - 1] >= 1400, "two loops read the card");
        QVERIFY(!log.has("PCSC card processing error"));
        QCOMPARE(log.count("Card reading started."), 2);
    }

    // Each restart of reading (refresh, a new preferred device, a new sign-in) ends the wait for
    // a card of the loop it replaces: no wait is left holding a thread of the pool, which the
    // reader's control commands need too.
    void stopReadingEndsTheCardWaits()
    {
        REQUIRE_PCSCD();
        QThreadPool *pool = QThreadPool::globalInstance();
        QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), 0, slowMs);
        LogLines log;
        // Waits that would never end by themselves: only stopping can end them.
        Rig rig(_clock, std::chrono::hours(1));
        for (int restart = 0; restart < 3; ++restart) {
            rig.start();
            // The loop is waiting for a card on the empty reader.
            QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), 1, slowMs);
            rig.provider->stopReading();
            QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), 0, slowMs);
        }
        QVERIFY2(!log.has("PCSC card processing error"), qPrintable(log.all()));

        // Reading started again still reads a card.
        QString payload;
        vpcd::VpcdBridge bridge(_pcscd->port());
        rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), 1, slowMs);
        bridge.insert(makeCard("tag", &payload));
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads, QStringList{payload}, slowMs);
    }

    // A wait for a card ends by itself after its time limit, so that the next tick waits again
    // with the reader's state read afresh; a card already there ends it at once.
    void cardWaitEndsAfterItsLimit()
    {
        REQUIRE_PCSCD();
        using platform::pcsc::PcscContext;
        PcscContext context = PcscContext::establish();
        const QString reader = vpcd::PcscdHarness::firstReaderName();
        // A card taken away just before may still be reported for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(
            context.waitForCardPresent(reader, std::chrono::milliseconds(50)) ==
                PcscContext::CardWait::TimedOut,
            slowMs);
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(context.waitForCardPresent(reader, std::chrono::milliseconds(300)),
                 PcscContext::CardWait::TimedOut);
        QVERIFY(waited.elapsed() >= 250);
        QString payload;
        vpcd::VpcdBridge bridge(_pcscd->port());
        bridge.insert(makeCard("tag", &payload));
        QCOMPARE(context.waitForCardPresent(reader, std::chrono::milliseconds(slowMs)),
                 PcscContext::CardWait::Present);
    }

    // While a PC/SC reader is served, the preferred serial device is not tried again.
    void preferredSerialDevicePausedWhilePcscServed()
    {
        REQUIRE_PCSCD();
        vpcd::VpcdBridge bridge(_pcscd->port());
        bridge.insert(std::make_shared<VirtualTag>(QByteArray::fromHex("04a1b2c3")));
        LogLines log;
        Rig rig(_clock);
        QVERIFY(QCoro::waitFor(rig.preferences.setString("preferredSerialDevice", "/dev/ttyNONE")));
        rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.payloads.size(), 2, slowMs); // at least three ticks
        QCOMPARE(log.count("Attempting to connect to preferred serial device: /dev/ttyNONE"), 1);
        QCOMPARE(log.count("Failed to open serial port: No such file or directory"), 1);
        QVERIFY(!rig.provider->isSerialConnected());
    }

    void feedback_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("invalidBeep");
        QTest::addColumn<bool>("buzzer");
        QTest::newRow("valid") << true << QVariant() << false;
        QTest::newRow("invalid, beep setting absent") << false << QVariant() << true;
        QTest::newRow("invalid, beep on") << false << QVariant(true) << true;
        QTest::newRow("invalid, beep off") << false << QVariant(false) << false;
    }
    void feedback()
    {
        REQUIRE_PCSCD();
        QFETCH(bool, valid);
        QFETCH(QVariant, invalidBeep);
        QFETCH(bool, buzzer);
        LogLines log;
        Rig rig(_clock);
        if (invalidBeep.isValid())
            QCoro::waitFor(rig.preferences.setBool("enableInvalidPassBeep", invalidBeep.toBool()));
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider->isPcscConnected(), slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.escape->sent.size(), 1, slowMs); // polling
        rig.escape->sent.clear();

        const qint64 start = rig.escape->clock.elapsed();
        rig.provider->playBeepForScanResult(valid);
        QVERIFY(log.has(QString("playBeepForScanResult called with isPassValidInDb: ") +
                        (valid ? "true" : "false")));
        const QString reader = vpcd::PcscdHarness::firstReaderName();
        if (!buzzer) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.escape->sent.size(), 1, slowMs);
            QTest::qWait(2600); // nothing follows
            QCOMPARE(rig.escape->sent.size(), 1);
            QCOMPARE(rig.escape->sent[0].reader, reader);
            QCOMPARE(rig.escape->sent[0].commands, QList<QByteArray>{escape::shortBeep()});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.escape->sent.size(), 2, slowMs);
        const auto &signal = rig.escape->sent[0];
        const auto &off = rig.escape->sent[1];
        QCOMPARE(signal.commands, QList<QByteArray>({escape::redLightOn(), escape::longBeep()}));
        QCOMPARE(off.commands, QList<QByteArray>{escape::lightsOff()});
        QCOMPARE(signal.reader, reader);
        QCOMPARE(off.reader, reader);
        // 200 ms after the result, lights off 2 s plus 100 ms after the signal; the upper bounds
        // only catch a missing delay's opposite, a much later send.
        QVERIFY2(signal.atMs - start >= 190 && signal.atMs - start < 5000,
                 qPrintable(QString::number(signal.atMs - start)));
        QVERIFY2(off.atMs - signal.atMs >= 2090 && off.atMs - signal.atMs < 8000,
                 qPrintable(QString::number(off.atMs - signal.atMs)));
    }

    // The red light went on, then the disconnect or the context's release failed: the failure
    // is logged and the light still goes off 2 s plus 100 ms later.
    void lightsOffAfterALateFailure_data()
    {
        QTest::addColumn<int>("late");
        QTest::addColumn<QString>("logged");
        QTest::newRow("disconnect fails")
            << int(FakeReaderEscape::LateFailure::Disconnect) << "SCardDisconnect: ";
        QTest::newRow("release fails")
            << int(FakeReaderEscape::LateFailure::Release) << "SCardReleaseContext: ";
    }
    void lightsOffAfterALateFailure()
    {
        REQUIRE_PCSCD();
        QFETCH(int, late);
        QFETCH(QString, logged);
        LogLines log;
        Rig rig(_clock);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider->isPcscConnected(), slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.escape->sent.size(), 1, slowMs); // polling
        rig.escape->sent.clear();
        rig.escape->lateFailure = FakeReaderEscape::LateFailure(late);
        QCoro::waitFor(rig.provider->playBeepForScanResult(false));
        QVERIFY(log.has("InvalidBuzzer: Error sending long signal: " + logged));
        rig.escape->lateFailure = FakeReaderEscape::LateFailure::None;
        QTRY_COMPARE_WITH_TIMEOUT(rig.escape->sent.size(), 2, slowMs);
        QCOMPARE(rig.escape->sent[0].commands,
                 QList<QByteArray>({escape::redLightOn(), escape::longBeep()}));
        QCOMPARE(rig.escape->sent[1].commands, QList<QByteArray>{escape::lightsOff()});
        QVERIFY2(rig.escape->sent[1].atMs - rig.escape->sent[0].atMs >= 2090,
                 qPrintable(QString::number(rig.escape->sent[1].atMs - rig.escape->sent[0].atMs)));
    }

    // Without a served reader nothing is sent; a refused command is logged and lights off is
    // not scheduled after a failed signal.
    void feedbackWithoutReaderOrRefused()
    {
        LogLines log;
        Rig idle(_clock);
        QCoro::waitFor(idle.provider->playBeepForScanResult(true));
        QCoro::waitFor(idle.provider->playBeepForScanResult(false));
        QVERIFY(log.has("PhysicalScanBeep: No PCSC reader connected."));
        QVERIFY(log.has("InvalidBuzzer: No PCSC reader connected."));
        QVERIFY(idle.escape->sent.isEmpty());

        REQUIRE_PCSCD();
        Rig rig(_clock);
        rig.escape->fail = true;
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.has("Polling: Error enabling: SCardControl: "
                                         "SCARD_E_UNSUPPORTED_FEATURE"),
                                 slowMs);
        QVERIFY(rig.provider->isPcscConnected());
        rig.escape->sent.clear();
        QCoro::waitFor(rig.provider->playBeepForScanResult(false));
        QVERIFY(log.has("InvalidBuzzer: Error sending long signal: SCardControl: "));
        QCoro::waitFor(rig.provider->playBeepForScanResult(true));
        QVERIFY(log.has("PhysicalScanBeep: Error sending short beep: SCardControl: "));
        QTest::qWait(2600);
        QCOMPARE(rig.escape->sent.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestReaderPcsc)
#include "test_reader_pcsc.moc"
