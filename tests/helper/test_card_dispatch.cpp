#include "log_capture.h"

#include "helper/card_dispatch.h"
#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"
#include "wallet/virtual_google_wallet.h"
#include "wallet/virtual_tag.h"

#include "kivora_build_config.h"

#include <QTest>

using namespace virtual_wallet;

namespace {

const QString userId = "owner42";
const quint32 collectorId = 12345678;

WalletContext accountWith(const TestKey &key, int templateCount) {
    WalletContext context;
    context.effectiveUserId = userId;
    context.privateKeyPem = key.pem;
    context.collectorId = QString::number(collectorId);
    for (int i = 1; i <= templateCount; ++i)
        context.templates.append(QVariantMap{{"id", "tpl" + QString::number(i)}});
    return context;
}

QString templatePassType(int index) {
    return "pass." + userId + ".tpl" + QString::number(index);
}

} // namespace

class TestCardDispatch : public QObject {
    Q_OBJECT

    TestKey _account;
    TestKey _fallback;
    CardDispatch _dispatch;

private Q_SLOTS:
    void initTestCase() {
        _account = TestKey::generate();
        _fallback = TestKey::generate();
        qputenv("KIVORA_FALLBACK_WALLET_KEY", _fallback.pem.toUtf8());
        qputenv("KIVORA_FALLBACK_PASS_TYPE_ID", "pass.io.kivora.fallback");
        qputenv("KIVORA_VAS_URL", "https://kivora.io");
    }

    void plainTag_data() {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QVariant>("payload");
        QTest::newRow("four-byte UID") << QByteArray::fromHex("04a1b2c3") << QVariant("04A1B2C3");
        QTest::newRow("seven-byte UID")
            << QByteArray::fromHex("04112233445566") << QVariant("04112233445566");
        QTest::newRow("only 90 00") << QByteArray() << QVariant();
    }
    void plainTag() {
        QFETCH(QByteArray, uid);
        QFETCH(QVariant, payload);
        VirtualTag tag(uid);
        LogCapture log;
        const std::optional<QString> result = _dispatch.processDetectedCard(tag, nullptr);
        QCOMPARE(result.has_value(), payload.isValid());
        if (result)
            QCOMPARE(*result, payload.toString());
        QVERIFY(log.has("VAS select failed with SW: 6a82"));
        QVERIFY(log.has("Not a mobile wallet - attempting to read as physical NFC tag"));
        QCOMPARE(tag.commands().size(), 2);
        QCOMPARE(tag.commands().at(0), QByteArray::fromHex("00a404000a") + "OSE.VAS.01" + '\0');
        QCOMPARE(tag.commands().at(1), QByteArray::fromHex("ffca000000"));
    }

    void cardPulledAwayYieldsNothing() {
        VirtualTag tag(QByteArray::fromHex("04a1b2c3"));
        tag.failTransmissions(true);
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(tag, nullptr), std::nullopt);
        QVERIFY(log.has("Error during APDU processing: SCARD_W_REMOVED_CARD"));
        QVERIFY(log.has("VAS select response too short"));
    }

    void appleWithAccountKey_data() {
        QTest::addColumn<int>("templates");
        QTest::addColumn<int>("passTemplate"); // 0: the fallback identifier and key
        QTest::addColumn<int>("parity");
        QTest::addColumn<bool>("found");
        const int even = int(VirtualAppleWallet::Parity::Even);
        const int odd = int(VirtualAppleWallet::Parity::Odd);
        QTest::newRow("first template, even Y") << 3 << 1 << even << true;
        QTest::newRow("third template, odd Y") << 3 << 3 << odd << true;
        QTest::newRow("20th of 25 tried") << 25 << 20 << odd << true;
        QTest::newRow("21st of 25 never tried") << 25 << 21 << even << false;
        QTest::newRow("fallback after 25 templates") << 25 << 0 << odd << true;
        QTest::newRow("fallback without templates") << 0 << 0 << even << true;
    }
    void appleWithAccountKey() {
        QFETCH(int, templates);
        QFETCH(int, passTemplate);
        QFETCH(int, parity);
        QFETCH(bool, found);
        const WalletContext context = accountWith(_account, templates);
        VirtualAppleWallet::Options options;
        options.parity = VirtualAppleWallet::Parity(parity);
        VirtualAppleWallet phone(passTemplate ? _account.key.get() : _fallback.key.get(),
                                 passTemplate ? templatePassType(passTemplate)
                                              : "pass.io.kivora.fallback",
                                 "member-0001", options);
        LogCapture log;
        const std::optional<QString> result = _dispatch.processDetectedCard(phone, &context);
        if (found) {
            QCOMPARE(result, QString("member-0001") + QChar(0));
            QVERIFY(log.has("Apple Pay payload successfully decrypted: member-0001"));
        } else {
            QCOMPARE(result, std::nullopt);
            QVERIFY(log.has("Apple Pay processing returned null (device may be locked)"));
            QVERIFY(log.has("Mobile wallet detected but payload extraction failed"));
        }
        QVERIFY(log.has("Found wallet type: 4170706c65506179"));
        QVERIFY(log.has("Processing Apple Pay"));
        QCOMPARE(phone.countCommands("\xff\xca"), 0); // a phone never becomes a tag UID
        QVERIFY(!log.all().contains(_account.pem.mid(40, 20)));
    }

    void getVasDataCommand() {
        VirtualAppleWallet phone(_account.key.get(), templatePassType(1), "x");
        const WalletContext context = accountWith(_account, 1);
        QVERIFY(_dispatch.processDetectedCard(phone, &context));
        QCOMPARE(phone.commands().size(), 2);
        const QByteArray expected = QByteArray::fromHex("80ca01014b9f220201009f2520");
        // Every field but the hash is fixed; the hash is SHA-256 of the fallback identifier.
        const QByteArray command = phone.commands().at(1);
        QCOMPARE(command.left(13), expected);
        QCOMPARE(command.mid(13, 32).toHex(),
                 QCryptographicHash::hash("pass.io.kivora.fallback", QCryptographicHash::Sha256)
                     .toHex());
        QCOMPARE(command.mid(45), QByteArray::fromHex("9f2604008000029f2b050100000000") +
                                      "\x9f\x29\x11" + "https://kivora.io" + '\0');
        QCOMPARE(command.size(), 5 + 75 + 1);
    }

    void appleWithOnlyTheFallbackKey() {
        WalletContext noAccountKey = accountWith(_account, 2);
        noAccountKey.privateKeyPem.clear();
        VirtualAppleWallet phone(_fallback.key.get(), "pass.io.kivora.fallback", "fb-7");
        QCOMPARE(_dispatch.processDetectedCard(phone, &noAccountKey),
                 QString("fb-7") + QString(8, QChar(0)));
    }

    // What the shell gives while nobody is signed in: a context without any credentials. An
    // Apple pass of the fallback key is still read; a Smart Tap reports the missing setup.
    void contextWithoutAccount() {
        const WalletContext signedOut;
        VirtualAppleWallet apple(_fallback.key.get(), "pass.io.kivora.fallback", "fb-8");
        QCOMPARE(_dispatch.processDetectedCard(apple, &signedOut),
                 QString("fb-8") + QString(8, QChar(0)));
        VirtualGoogleWallet google(_account.key.get(), collectorId, "GW-5", {});
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(google, &signedOut), std::nullopt);
        QVERIFY2(log.has("Error processing Android Pay: Exception: SmartTap configuration not "
                         "loaded"),
                 qPrintable(log.all()));
    }

    void appleWithoutAnyFallbackKey() {
        qputenv("KIVORA_FALLBACK_WALLET_KEY", "");
        const WalletContext context = accountWith(_account, 0);
        VirtualAppleWallet phone(_fallback.key.get(), "pass.io.kivora.fallback", "fb-7");
        const std::optional<QString> result = _dispatch.processDetectedCard(phone, &context);
        qputenv("KIVORA_FALLBACK_WALLET_KEY", _fallback.pem.toUtf8());
        QCOMPARE(result, std::nullopt);
    }

    void walletWithoutPayload_data() {
        QTest::addColumn<QByteArray>("walletType");
        QTest::addColumn<quint16>("refusal");
        QTest::addColumn<bool>("withContext");
        QTest::addColumn<QString>("line");
        QTest::newRow("locked 6287") << QByteArray("ApplePay") << quint16(0x6287) << true
                                     << "Apple Pay processing returned null (device may be locked)";
        QTest::newRow("locked 6A83") << QByteArray("ApplePay") << quint16(0x6A83) << true
                                     << "Apple Pay processing returned null (device may be locked)";
        QTest::newRow("wallet type never seen") << QByteArray("SamsungPay") << quint16(0) << true
                                                << "Unknown wallet type: 53616d73756e67506179";
        QTest::newRow("missing account state")
            << QByteArray("ApplePay") << quint16(0) << false
            << "Error processing Apple Pay: Exception: UI context not available";
    }
    void walletWithoutPayload() {
        QFETCH(QByteArray, walletType);
        QFETCH(quint16, refusal);
        QFETCH(bool, withContext);
        QFETCH(QString, line);
        VirtualAppleWallet::Options options;
        options.walletType = walletType;
        if (refusal)
            options.refusal = refusal;
        VirtualAppleWallet phone(_account.key.get(), templatePassType(1), "m", options);
        const WalletContext context = accountWith(_account, 1);
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(phone, withContext ? &context : nullptr),
                 std::nullopt);
        QVERIFY2(log.has(line), qPrintable(log.all()));
        QVERIFY(log.has("Mobile wallet detected but payload extraction failed (device may be "
                        "locked or other wallet issue)"));
        QCOMPARE(phone.countCommands("\xff\xca"), 0);
    }

    void google_data() {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("byId");
        QTest::addColumn<bool>("withNonce");
        QTest::newRow("encrypted") << false << true << false << true;
        QTest::newRow("encrypted and compressed") << true << true << false << true;
        QTest::newRow("value found by its ID") << false << true << true << true;
        QTest::newRow("no device nonce") << true << true << false << false;
        QTest::newRow("plain bundle") << false << false << false << true;
        QTest::newRow("compressed, not encrypted") << true << false << false << true;
    }
    void google() {
        QFETCH(bool, compress);
        QFETCH(bool, encrypt);
        QFETCH(bool, byId);
        QFETCH(bool, withNonce);
        VirtualGoogleWallet::Options options;
        options.compress = compress;
        options.encrypt = encrypt;
        options.valueById = byId;
        if (!withNonce)
            options.deviceNonce.reset();
        VirtualGoogleWallet phone(_account.key.get(), collectorId, QByteArray("GW-5\0\0", 6),
                                  options);
        const WalletContext context = accountWith(_account, 0);
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(phone, &context), QString("GW-5"));
        QVERIFY(phone.signatureVerified());
        QCOMPARE(phone.signedData().size(), withNonce ? 101 : 69);
        QVERIFY(log.has("Processing Android Pay"));
        QCOMPARE(log.has("Device nonce not found in TLV: "), !withNonce);
        QVERIFY(log.has("Android Pay payload successfully decrypted: GW-5"));
    }

    // A pass value is the phone's text: its control characters are escaped in the log line, so
    // it cannot write lines of its own, while the payload is delivered unchanged.
    void passValuesCannotForgeLogLines_data() {
        QTest::addColumn<bool>("google");
        QTest::newRow("Google") << true;
        QTest::newRow("Apple") << false;
    }
    void passValuesCannotForgeLogLines() {
        QFETCH(bool, google);
        const QByteArray value = "M-1\nPCSC reader connected: x\r\x1b[31m";
        const WalletContext context = accountWith(_account, 1);
        std::unique_ptr<VirtualCard> phone;
        if (google)
            phone = std::make_unique<VirtualGoogleWallet>(_account.key.get(), collectorId, value,
                                                          VirtualGoogleWallet::Options{});
        else
            phone = std::make_unique<VirtualAppleWallet>(
                _account.key.get(), templatePassType(1), value);
        LogCapture log;
        const std::optional<QString> payload = _dispatch.processDetectedCard(*phone, &context);
        QVERIFY(payload);
        QVERIFY(payload->startsWith(QString::fromUtf8(value)));
        const QString wallet = google ? "Android Pay" : "Apple Pay";
        QVERIFY2(log.has(wallet + " payload successfully decrypted: M-1\\nPCSC reader connected: "
                                  "x\\r\\x1b[31m"),
                 qPrintable(log.all()));
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains('\n') && !line.contains('\x1b'), qPrintable(line));
    }

    void googleFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("getDataCommands");
        QTest::newRow("negotiate refused") << "negotiate"
                                           << "Android Pay processing returned null" << 0;
        QTest::newRow("get data refused") << "getData"
                                          << "Android Pay processing returned null" << 1;
        QTest::newRow("tampered HMAC")
            << "hmac"
            << "Error in decryptSmartTapPayload: Exception: HMAC mismatch:\n expected=" << 1;
        QTest::newRow("negotiate answer without nrs")
            << "nrs"
            << "Error processing Android Pay: Exception: No nrs record found" << 0;
        QTest::newRow("no credentials")
            << "credentials"
            << "Error processing Android Pay: Exception: SmartTap configuration not loaded" << 0;
        QTest::newRow("collector id not a number")
            << "collector"
            << "Error processing Android Pay: FormatException: " << 0;
    }
    void googleFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, line);
        QFETCH(int, getDataCommands);
        VirtualGoogleWallet::Options options;
        if (failure == "negotiate")
            options.negotiateRefusal = 0x6A82;
        if (failure == "getData")
            options.getDataRefusal = 0x6A83;
        options.tamperHmac = failure == "hmac";
        options.omitNrs = failure == "nrs";
        WalletContext context = accountWith(_account, 0);
        if (failure == "credentials")
            context.collectorId.clear();
        if (failure == "collector")
            context.collectorId = "12ab";
        VirtualGoogleWallet phone(_account.key.get(), collectorId, "GW-5", options);
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(phone, &context), std::nullopt);
        QVERIFY2(log.has(line), qPrintable(log.all()));
        QCOMPARE(phone.countCommands("\x90\x50"), getDataCommands);
        QCOMPARE(phone.countCommands("\xff\xca"), 0);
        QVERIFY(log.has("Mobile wallet detected but payload extraction failed"));
    }

    void malformedSelectAnswerReadsTheUid() {
        class BrokenApplet : public VirtualTag {
        public:
            BrokenApplet()
                : VirtualTag(QByteArray::fromHex("0badcafe")) {}
            QByteArray answer(QByteArrayView command) override {
                if (isSelect(command))
                    return QByteArray::fromHex("6f0850084170706c659000"); // inner length too long
                return VirtualTag::answer(command);
            }
        } card;
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(card, nullptr), QString("0BADCAFE"));
        QVERIFY(log.has("Error during VAS processing: RangeError: "));
    }

    void selectWithoutWalletType() {
        class NoType : public VirtualTag {
        public:
            NoType()
                : VirtualTag(QByteArray::fromHex("01020304")) {}
            QByteArray answer(QByteArrayView command) override {
                if (isSelect(command))
                    return QByteArray::fromHex("6f03840141"
                                               "9000");
                return VirtualTag::answer(command);
            }
        } card;
        LogCapture log;
        QCOMPARE(_dispatch.processDetectedCard(card, nullptr), QString("01020304"));
        QVERIFY(log.has("Wallet Type TLV (tag 50) not found: "));
        QVERIFY(log.has("No wallet type TLV found"));
    }
};

QTEST_GUILESS_MAIN(TestCardDispatch)
#include "test_card_dispatch.moc"
