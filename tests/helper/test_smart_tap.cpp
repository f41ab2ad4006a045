#include "helper/crypto.h"
#include "helper/ndef_message.h"
#include "helper/smart_tap.h"
#include "helper/tlv_parser.h"
#include "helper/wallet_exception.h"
#include "wallet/test_key.h"

#include <QTest>

using namespace smart_tap;

namespace {

// A record bundle made with an independent implementation: terminal key d = 0x77, the phone's
// key, signed data and a fixed signature; flags 03, the plain message D4 01 07 "n" "GPAY-77".
const char *katTerminalScalar = "0000000000000000000000000000000000000000000000000000000000000077";
const char *katPhoneKey = "035aec2275d0429ad4262437934d269e3aa387bf05cb1dfc0718edc1feafd8479e";
const char *katSignedData =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1faaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa0000303902050f1973f020476859f33217266fa0af41af2eae2ba4"
    "b223d19c9b1d4d5a20c5";
const char *katSignature =
    "3045022100111111111111111111111111111111111111111111111111111111111111"
    "111102202222222222222222222222222222222222222222222222222222222222222222";
const char *katBundle = "036465666768696a6b6c6d6e6fa79816cbee9e35cbc4e0349734e41f1f2f973cd3a3bd4be9"
                        "deaa9c29d3f066e478882785511df2d04a2c4fda89ce910c6f633a";

QString decryptKat(const QByteArray &bundle) {
    const openssl::EvpPkey terminal =
        crypto::privateKeyFromScalar(QByteArray::fromHex(katTerminalScalar));
    const openssl::EvpPkey phone = getEcPublicKeyFromUBytes(QByteArray::fromHex(katPhoneKey));
    return decryptSmartTapPayload(QByteArray::fromHex(katSignedData), phone.get(), bundle,
                                  terminal.get(), QByteArray::fromHex(katSignature));
}

QByteArray record(const char *type, const QByteArray &payload) {
    return createNdefRecord(type, payload);
}

} // namespace

class TestSmartTap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writer_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("single short record")
            << createNdefMessage({record("cld", QByteArray::fromHex("0400003039"))})
            << QByteArray::fromHex("d40305") + "cld" + QByteArray::fromHex("0400003039");
        QTest::newRow("first, middle, last")
            << createNdefMessage({record("a", "1"), record("b", "2"), record("c", "3")})
            << QByteArray::fromHex("94010161311401016232540101633"
                                   "3");
        QTest::newRow("long payload")
            << createNdefMessage({record("reb", QByteArray(256, 'x'))})
            << QByteArray::fromHex("c40300000100") + "reb" + QByteArray(256, 'x');
        QTest::newRow("no records") << createNdefMessage({}) << QByteArray();
    }
    void writer() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, bytes);
        QCOMPARE(message.toHex(), bytes.toHex());
    }

    void reader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        const QByteArray two = createNdefMessage({record("ses", "12345678"), record("dpk", "K")});
        QTest::newRow("two records") << two << QStringList{"ses=12345678", "dpk=K"};
        QTest::newRow("last record truncated") << two.chopped(1) << QStringList{"ses=12345678"};
        QTest::newRow("ME ends the message")
            << createNdefMessage({record("a", "1")}) + record("b", "2") << QStringList{"a=1"};
        QTest::newRow("ID skipped")
            << QByteArray::fromHex("dc01030161") + "IDvx" << QStringList{"a=Dvx"};
        QTest::newRow("ID present")
            << QByteArray::fromHex("dc010302") + "a" + "ID" + "vvv" << QStringList{"a=vvv"};
        QTest::newRow("long length past end")
            << QByteArray::fromHex("c401ffffffff61") << QStringList{};
        QTest::newRow("one byte") << QByteArray::fromHex("d4") << QStringList{};
    }
    void reader() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QStringList got;
        for (const NdefRecord &r : NdefMessage::fromBytes(bytes).records)
            got << QString::fromLatin1(r.type + "=" + r.payload);
        QCOMPARE(got, records);
    }

    void payloadSearch_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QVariant>("value");
        const QByteArray value = createNdefMessage({record("n", "PASS-1")});
        QTest::newRow("top level") << value << QVariant("PASS-1");
        QTest::newRow("two levels deep")
            << createNdefMessage(
                   {record("x", "skip"), record("asv", createNdefMessage({record("ly", value)}))})
            << QVariant("PASS-1");
        QTest::newRow("found by ID")
            << QByteArray::fromHex("dc030601") + "obj" + "n" + "ID-777" << QVariant("ID-777");
        QTest::newRow("zeros removed")
            << createNdefMessage({record("n", QByteArray("A\0B\0", 4))}) << QVariant("AB");
        QTest::newRow("not UTF-8: byte per character")
            << createNdefMessage({record("n", "\xe9t\xe9")}) << QVariant(QString::fromUtf8("été"));
        QTest::newRow("nested error ignored, next record searched")
            << createNdefMessage(
                   {record("bad", QByteArray::fromHex("d401ff61")), record("n", "after")})
            << QVariant("after");
        QTest::newRow("no value") << createNdefMessage({record("x", "y")}) << QVariant();
        QTest::newRow("ME ends the level")
            << createNdefMessage({record("x", "y")}) + value << QVariant();
        QTest::newRow("empty") << QByteArray() << QVariant();
    }
    void payloadSearch() {
        QFETCH(QByteArray, message);
        QFETCH(QVariant, value);
        const std::optional<QString> found = getNdefPayload(toHexString(message));
        QCOMPARE(found.has_value(), value.isValid());
        if (found)
            QCOMPARE(*found, value.toString());
    }

    void payloadSearchOverrunAtTopLevel() {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, getNdefPayload(u"d40105"));
    }

    void deepNestingIsNotACrash() {
        QByteArray message = createNdefMessage({record("n", "deep")});
        for (int i = 0; i < 3000; ++i)
            message = createNdefMessage({record("w", message)});
        QCOMPARE(getNdefPayload(toHexString(message)), std::nullopt);
    }

    void knownAnswerDecryption() {
        const QString plain = decryptKat(QByteArray::fromHex(katBundle));
        QCOMPARE(plain, "d401076e475041592d3737");
        QCOMPARE(getNdefPayload(plain), QString("GPAY-77"));
    }

    void tamperedBundles_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("error");
        QTest::newRow("HMAC byte") << -1 << "Exception: HMAC mismatch:\n expected=";
        QTest::newRow("ciphertext byte") << 14 << "Exception: HMAC mismatch:\n expected=";
        QTest::newRow("IV byte") << 1 << "Exception: HMAC mismatch:\n expected=";
    }
    void tamperedBundles() {
        QFETCH(int, offset);
        QFETCH(QString, error);
        QByteArray bundle = QByteArray::fromHex(katBundle);
        const qsizetype at = offset < 0 ? bundle.size() + offset : offset;
        bundle[at] = char(bundle[at] ^ 0x40);
        try {
            decryptKat(bundle);
            QFAIL("decrypted");
        } catch (const std::exception &e) {
            QVERIFY2(errorText(e).startsWith(error), e.what());
            QVERIFY(errorText(e).contains("\n computed="));
        }
    }

    void unencryptedBundles_data() {
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<QString>("plainHex");
        QTest::newRow("plain") << QByteArray::fromHex("00d40101") + "nX"
                               << "d401016e58";
        QTest::newRow("compressed")
            << QByteArray::fromHex("02") + qCompress("abc").mid(4) << "616263";
        QTest::newRow("empty after flags") << QByteArray::fromHex("00") << "";
        // A pass value is short; the cap leaves it plenty of room.
        QTest::newRow("compressed, inflates to the cap")
            << QByteArray::fromHex("02") + qCompress(QByteArray(65536, 'v')).mid(4)
            << QString(QByteArray(65536, 'v').toHex());
    }
    void unencryptedBundles() {
        QFETCH(QByteArray, bundle);
        QFETCH(QString, plainHex);
        QCOMPARE(decryptKat(bundle), plainHex);
    }

    void badBundles_data() {
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "RangeError: Empty record bundle";
        QTest::newRow("encrypted, too short")
            << QByteArray(40, '\x01') << "RangeError: Encrypted record bundle";
        QTest::newRow("not zlib") << QByteArray::fromHex("02ffff")
                                  << "Exception: Failed to decompress data: ";
        QTest::newRow("compressed, inflates past the cap")
            << QByteArray::fromHex("02") + qCompress(QByteArray(65537, 'v')).mid(4)
            << "Exception: Failed to decompress data: inflated data exceeds 65536 bytes";
        QTest::newRow("compression bomb")
            << QByteArray::fromHex("02") + qCompress(QByteArray(16 << 20, '\0'), 9).mid(4)
            << "Exception: Failed to decompress data: inflated data exceeds 65536 bytes";
        QTest::newRow("zlib cut short") << QByteArray::fromHex("02") + qCompress("abcdef").mid(4, 6)
                                        << "Exception: Failed to decompress data: ";
    }
    void badBundles() {
        QFETCH(QByteArray, bundle);
        QFETCH(QString, error);
        try {
            decryptKat(bundle);
            QFAIL("accepted");
        } catch (const std::exception &e) {
            QVERIFY2(errorText(e).startsWith(error), e.what());
        }
    }

    void negotiateCommand_data() {
        QTest::addColumn<QString>("deviceNonce");
        QTest::addColumn<int>("signedLength");
        QTest::newRow("32-byte nonce") << QString(64, 'A') << 101;
        QTest::newRow("empty nonce") << QString() << 69;
    }
    void negotiateCommand() {
        QFETCH(QString, deviceNonce);
        QFETCH(int, signedLength);
        const virtual_wallet::TestKey account = virtual_wallet::TestKey::generate();
        const openssl::EvpPkey terminal = crypto::generateKey();
        const QByteArray terminalNonce(32, '\x11');
        const NegotiateCommand negotiate = buildNegotiateSecureChannelApdu(
            "12345", account.pem, deviceNonce, terminal.get(), terminalNonce);
        QCOMPARE(negotiate.signedData.size(), signedLength);
        QCOMPARE(negotiate.signedData.mid(signedLength - 37, 4), QByteArray::fromHex("00003039"));
        QVERIFY(crypto::ecdsaVerifySha256(account.key.get(), negotiate.signedData,
                                          negotiate.signature));
        QCOMPARE(negotiate.sessionId.size(), 8);

        const QByteArray &command = negotiate.command;
        QVERIFY(command.size() <= 196);
        QCOMPARE(command.left(4), QByteArray::fromHex("90530000"));
        QCOMPARE(quint8(command[4]), quint8(command.size() - 6));
        QCOMPARE(command.back(), '\0');
        const NdefMessage outer = NdefMessage::fromBytes(command.mid(5, command.size() - 6));
        QCOMPARE(outer.records.size(), 1);
        QCOMPARE(outer.records[0].type, "ngr");
        QVERIFY(outer.records[0].payload.startsWith(QByteArray::fromHex("0001")));
        const NdefMessage inner = NdefMessage::fromBytes(outer.records[0].payload.mid(2));
        QCOMPARE(inner.records.size(), 2);
        QCOMPARE(inner.records[0].payload, negotiate.sessionId + QByteArray::fromHex("0101"));
        const QByteArray cpr = inner.records[1].payload;
        QCOMPARE(cpr.left(33), terminalNonce + '\x01');
        QCOMPARE(cpr.mid(33, 33), getUBytesFromEcPublicKey(terminal.get()));
        QCOMPARE(cpr.mid(66, 4), QByteArray::fromHex("00000001"));
        const NdefMessage signature = NdefMessage::fromBytes(cpr.mid(70));
        QCOMPARE(signature.records[0].payload, '\x04' + negotiate.signature);
        QCOMPARE(signature.records[1].payload, QByteArray::fromHex("0400003039"));
    }

    void getDataCommand() {
        const QByteArray command =
            buildGetDataApdu("12345", QByteArray::fromHex("0102030405060708"));
        const QByteArray expected = QByteArray::fromHex("90500000"
                                                        "41"
                                                        "d403"
                                                        "3b"
                                                        "737271"
                                                        "0001"
                                                        "9403"
                                                        "0a"
                                                        "736573"
                                                        "0102030405060708"
                                                        "0201"
                                                        "1403"
                                                        "0b"
                                                        "6d6572"
                                                        "d40305636c640400003039"
                                                        "1403"
                                                        "07"
                                                        "736c72"
                                                        "d4030173747200"
                                                        "5403"
                                                        "05"
                                                        "706372"
                                                        "4100000004"
                                                        "00");
        QCOMPARE(command.toHex(), expected.toHex());
        QCOMPARE(command.size(), 71);
    }

    void collectorId_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("12345") << "12345" << QByteArray::fromHex("00003039");
        QTest::newRow("above 32 bits keeps the low bits")
            << "4294967297" << QByteArray::fromHex("00000001");
        QTest::newRow("zero") << "0" << QByteArray::fromHex("00000000");
    }
    void collectorId() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(collectorIdBytes(text), bytes);
    }

    // The values come out of records of parsed messages that are gone once the call returns;
    // the test runs with freed memory overwritten (see CMakeLists.txt), so a value read from a
    // freed record shows here.
    void answersWithTheirRecords_data() {
        QTest::addColumn<bool>("negotiate");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("negotiate") << true << QByteArray(33, '\x02');
        QTest::newRow("get data") << false << QByteArray(200, '\x5c');
    }
    void answersWithTheirRecords() {
        QFETCH(bool, negotiate);
        QFETCH(QByteArray, value);
        const QByteArray session = "sessid-8";
        const QByteArray inner = createNdefMessage(
            {record("ses", session + "\x01\x01"), record(negotiate ? "dpk" : "reb", value)});
        const QByteArray answer =
            createNdefMessage({record("xyz", "other"), record(negotiate ? "nrs" : "srs", inner)});
        const auto [id, found] =
            negotiate ? extractSessionIdAndDpk(answer) : extractSessionIdAndReb(answer);
        QCOMPARE(id, session);
        QCOMPARE(found, value);
    }

    void answersWithoutTheirRecords_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("negotiate");
        QTest::addColumn<QString>("error");
        const QByteArray ses = record("ses", "12345678\x01\x01");
        QTest::newRow("no nrs") << createNdefMessage({record("srs", "")}) << true
                                << "Exception: No nrs record found";
        QTest::newRow("no ses") << createNdefMessage(
                                       {record("nrs", createNdefMessage({record("dpk", "k")}))})
                                << true << "Exception: No ses record found";
        QTest::newRow("no dpk") << createNdefMessage({record("nrs", createNdefMessage({ses}))})
                                << true << "Exception: No dpk record found";
        QTest::newRow("no srs") << QByteArray() << false << "Exception: No srs record found";
        QTest::newRow("no reb") << createNdefMessage({record("srs", createNdefMessage({ses}))})
                                << false << "Exception: No reb record found";
        QTest::newRow("short ses")
            << createNdefMessage(
                   {record("srs", createNdefMessage({record("ses", "1234"), record("reb", "x")}))})
            << false << "RangeError: ";
    }
    void answersWithoutTheirRecords() {
        QFETCH(QByteArray, data);
        QFETCH(bool, negotiate);
        QFETCH(QString, error);
        try {
            negotiate ? extractSessionIdAndDpk(data) : extractSessionIdAndReb(data);
            QFAIL("accepted");
        } catch (const std::exception &e) {
            QVERIFY2(errorText(e).startsWith(error), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestSmartTap)
#include "test_smart_tap.moc"
