#include "helper/crypto.h"
#include "helper/vas.h"
#include "helper/wallet_exception.h"
#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"

#include <QTest>

using virtual_wallet::TestKey;
using virtual_wallet::VirtualAppleWallet;

namespace {

// Made with an independent implementation: merchant key d = 1234...cdef (repeated), an
// ephemeral key with odd Y, identifier "pass.io.kivora.kat", plain 2a000001 "KAT-čćž".
const char *katPem = "-----BEGIN EC PRIVATE KEY-----\n"
                     "MHcCAQEEIBI0VniQq83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83voAoGCCqGSM49\n"
                     "AwEHoUQDQgAERxw+dYxJBChbun5TEY7Q9SSt6wdX0lvS+Oew1236cUzdUg96yoqL\n"
                     "kXrMN/Ud6PDJu+OthYOC5wLcJaEtCfeoWA==\n"
                     "-----END EC PRIVATE KEY-----\n";
// The same key as PKCS #8, as other tools write it, and a PKCS #8 key of P-384.
const char *katPkcs8Pem = "-----BEGIN PRIVATE KEY-----\n"
                          "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgEjRWeJCrze8SNFZ4\n"
                          "kKvN7xI0VniQq83vEjRWeJCrze+hRANCAARHHD51jEkEKFu6flMRjtD1JK3rB1fS\n"
                          "W9L457DXbfpxTN1SD3rKiouResw39R3o8Mm7462Fg4LnAtwloS0J96hY\n"
                          "-----END PRIVATE KEY-----\n";
const char *p384Pkcs8Pem = "-----BEGIN PRIVATE KEY-----\n"
                           "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDA2MQs7V/tJ2FMr/fIb\n"
                           "E3nH3O9hMkZ41BFYX738iHeJJ5hL5Sseb6zMSOYFQ8PXEi+hZANiAARxdwpp1Edo\n"
                           "F45Rby3+YbyTxDZW4SZ84JxSsZEfGeaBiIp/zdOmyrBeSvtKlSmdTlldVsYARLgp\n"
                           "cTi/iyb/4V4lLC3LuLwM64k/FTk/FWlcbHh0h5hjuvdHuN5sV6u6FLQ=\n"
                           "-----END PRIVATE KEY-----\n";
const char *katMessage = "010203046e4b20574af29f6aaa5d897cf601dc0a9fae27b0bff2a1da8b49bb9d9260e9"
                         "69f73492014cce53f9b784729afbfdd2400b64b886ddd073d004d4dda792d7";

} // namespace

class TestVas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knownAnswer() {
        const DecryptedData data = vas::decryptVasData(QByteArray::fromHex(katMessage),
                                                       "pass.io.kivora.kat", QString(katPem));
        // 14 bytes of plaintext in a 16-byte buffer: the payload keeps two zeros.
        QCOMPARE(data.payload, QString::fromUtf8("KAT-čćž") + QChar(0) + QChar(0));
    }

    void keyFormsAccepted_data() {
        QTest::addColumn<QString>("pem");
        const QString pem(katPem);
        QTest::newRow("as stored") << pem;
        QTest::newRow("one line") << QString(pem).remove('\n');
        QTest::newRow("carriage returns") << QString(pem).replace("\n", "\r\n");
        QTest::newRow("PKCS #8") << QString(katPkcs8Pem);
        QTest::newRow("PKCS #8, carriage returns")
            << QString(katPkcs8Pem).replace("\n", "\r\n");
    }
    void keyFormsAccepted() {
        QFETCH(QString, pem);
        QVERIFY(vas::decryptVasData(QByteArray::fromHex(katMessage), "pass.io.kivora.kat", pem)
                    .payload.startsWith("KAT-"));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("pem");
        QTest::addColumn<QString>("error");
        const QByteArray kat = QByteArray::fromHex(katMessage);
        QByteArray flipped = kat;
        flipped[40] = char(flipped[40] ^ 1);
        QTest::newRow("other identifier")
            << kat << "pass.io.kivora.other" << katPem << "Exception: Could not decrypt data";
        QTest::newRow("ciphertext altered")
            << flipped << "pass.io.kivora.kat" << katPem << "Exception: Could not decrypt data";
        QTest::newRow("message too short") << kat.left(51) << "pass.io.kivora.kat" << katPem
                                           << "Exception: VAS message too short: 51 bytes";
        const QString unreadable = "FormatException: EC private key is unreadable: ";
        QTest::newRow("key not Base64") << kat << "pass.io.kivora.kat"
                                        << "-----BEGIN EC PRIVATE KEY-----\n%%%\n"
                                        << unreadable + "not PEM of an EC or PKCS #8 private key";
        QTest::newRow("encrypted PKCS #8")
            << kat << "pass.io.kivora.kat"
            << QString(katPkcs8Pem).replace("PRIVATE KEY", "ENCRYPTED PRIVATE KEY")
            << unreadable + "not PEM of an EC or PKCS #8 private key";
        QTest::newRow("PKCS #8 of another curve")
            << kat << "pass.io.kivora.kat" << QString(p384Pkcs8Pem)
            << unreadable + "the PKCS #8 key is not on P-256";
        QTest::newRow("not a key")
            << kat << "pass.io.kivora.kat"
            << "-----BEGIN PRIVATE KEY-----\nMAMCAQA=\n-----END PRIVATE KEY-----"
            << unreadable + "neither an RFC 5915 nor a PKCS #8 private key";
        QTest::newRow("truncated DER") << kat << "pass.io.kivora.kat"
                                       << QString(katPem).remove(96, 65)
                                       << unreadable + "DER item runs past the end of the data";
        QTest::newRow("empty key") << kat << "pass.io.kivora.kat"
                                   << ""
                                   << unreadable + "not PEM of an EC or PKCS #8 private key";
    }
    void failures() {
        QFETCH(QByteArray, message);
        QFETCH(QString, identifier);
        QFETCH(QString, pem);
        QFETCH(QString, error);
        try {
            vas::decryptVasData(message, identifier, pem);
            QFAIL("decrypted");
        } catch (const std::exception &e) {
            QCOMPARE(errorText(e), error);
        }
    }

    void eitherPointPrefixDecrypts_data() {
        QTest::addColumn<int>("parity");
        QTest::newRow("even") << int(VirtualAppleWallet::Parity::Even);
        QTest::newRow("odd") << int(VirtualAppleWallet::Parity::Odd);
    }
    void eitherPointPrefixDecrypts() {
        QFETCH(int, parity);
        const TestKey key = TestKey::generate();
        const QByteArray message =
            VirtualAppleWallet::encryptMessage(key.key.get(), "pass.x.y",
                                               QByteArray("\0\0\0\0"
                                                          "0123456789",
                                                          14),
                                               VirtualAppleWallet::Parity(parity));
        QCOMPARE(vas::decryptVasData(message, "pass.x.y", key.pem).payload,
                 QString("0123456789") + QChar(0) + QChar(0));
    }

    void publicKeyLength() {
        // A SubjectPublicKeyInfo whose BIT STRING holds a 32-byte key.
        const QByteArray spki =
            QByteArray::fromHex("3038301306072a8648ce3d020106082a8648ce3d030107032100") +
            QByteArray(32, '\x02');
        try {
            vas::loadPublicKeyFromDer(spki);
            QFAIL("accepted");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(errorText(e), "FormatException: Invalid public key length: 32");
        }
    }

    void sharedInfo() {
        const QByteArray info = vas::generateSharedInfo("pass.io.kivora.kat");
        QCOMPARE(info.size(), 73);
        QVERIFY(info.startsWith("\x0did-aes256-GCMApplePay encrypted VAS data"));
    }

    void customUrlChangesTheLengths() {
        qputenv("KIVORA_VAS_URL", "https://a.b/");
        const QByteArray command = vas::buildGetVasDataCommand();
        qunsetenv("KIVORA_VAS_URL");
        QCOMPARE(quint8(command[4]), quint8(75 - 5));
        QCOMPARE(command.size(), 5 + 70 + 1);
        QVERIFY(command.endsWith(QByteArray("\x9f\x29\x0chttps://a.b/") + '\0'));
    }
};

QTEST_GUILESS_MAIN(TestVas)
#include "test_vas.moc"
