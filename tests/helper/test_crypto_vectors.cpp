// The wallet code's primitives against published test vectors. The virtual wallets share these
// primitives with the desk, so their round trips cannot catch a mistake both sides make; these
// vectors can.
#include "helper/crypto.h"
#include "helper/smart_tap.h"
#include "helper/vas.h"

#include <QTest>

namespace {

QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

QByteArray range(int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i)
        out.append(char(i));
    return out;
}

} // namespace

class TestCryptoVectors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sha256() {
        QCOMPARE(crypto::sha256("abc"),
                 hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // RFC 4231, test cases 1, 2 and 6.
    void hmacSha256_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("mac");
        QTest::newRow("RFC 4231 case 1")
            << QByteArray(20, '\x0b') << QByteArray("Hi There")
            << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("RFC 4231 case 2")
            << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
            << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        QTest::newRow("RFC 4231 case 6, key longer than a block")
            << QByteArray(131, '\xaa')
            << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
            << hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    }
    void hmacSha256() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, mac);
        QCOMPARE(crypto::hmacSha256(key, data), mac);
        // Smart Tap's check MACs the IV followed by the data: any split gives the same MAC.
        QCOMPARE(smart_tap::computeHmacSha256(data.mid(5), data.left(5), key), mac);
    }

    // RFC 5869, appendix A, test cases 1 to 3 (SHA-256).
    void hkdfSha256_data() {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("RFC 5869 A.1")
            << QByteArray(22, '\x0b') << range(0x00, 0x0d) << range(0xf0, 0xfa)
            << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b8"
                   "87185865");
        QTest::newRow("RFC 5869 A.2, long inputs")
            << range(0x00, 0x50) << range(0x60, 0xb0) << range(0xb0, 0x100)
            << hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7"
                   "827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5"
                   "c1f3434f1d87");
        QTest::newRow("RFC 5869 A.3, no salt or info")
            << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
            << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4"
                   "b61a96c8");
    }
    void hkdfSha256() {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        QCOMPARE(crypto::hkdfSha256(ikm, salt, info, int(okm.size())), okm);
    }

    // "The Galois/Counter Mode of Operation" (McGrew, Viega), AES-256 test cases 13 to 15,
    // the ones without additional data.
    void aes256Gcm_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("case 13") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray()
                                 << QByteArray() << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("case 14") << QByteArray(32, '\0') << QByteArray(12, '\0')
                                 << QByteArray(16, '\0') << hex("cea7403d4d606b6e074ec5d3baf39d18")
                                 << hex("d0d1c8a799996bf0265b98b5d48ab919");
        QTest::newRow("case 15")
            << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308")
            << hex("cafebabefacedbaddecaf888")
            << hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c9595"
                   "6809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255")
            << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e4859"
                   "0dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad")
            << hex("b094dac5d93471bdec1a502270e3cc6c");
    }
    void aes256Gcm() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QFETCH(QByteArray, tag);
        QByteArray madeTag;
        QCOMPARE(crypto::aes256GcmEncrypt(key, iv, plain, &madeTag), cipher);
        QCOMPARE(madeTag, tag);
        QByteArray opened;
        QVERIFY(crypto::aes256GcmDecrypt(key, iv, cipher, tag, &opened));
        QCOMPARE(opened, plain);
        QByteArray badTag = tag;
        badTag[0] = char(badTag[0] ^ 1);
        QVERIFY(!crypto::aes256GcmDecrypt(key, iv, cipher, badTag, &opened));
    }

    // NIST SP 800-38A, F.5.1 (CTR-AES128.Encrypt) and F.5.2 (decrypt: the same call).
    void aes128Ctr() {
        const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
        const QByteArray counter = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
        const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af"
                                     "8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417b"
                                     "e66c3710");
        const QByteArray cipher = hex("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9f"
                                      "ffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170"
                                      "a0f3009cee");
        QCOMPARE(crypto::aes128Ctr(key, counter, plain), cipher);
        QCOMPARE(crypto::aes128Ctr(key, counter, cipher), plain);
        // A part of a block at the end is cut from the key stream.
        QCOMPARE(crypto::aes128Ctr(key, counter, plain.left(21)), cipher.left(21));
    }

    // NIST CAVS, ECC CDH primitive test vectors, P-256, COUNT = 0.
    void ecdhP256() {
        const openssl::EvpPkey mine = crypto::privateKeyFromScalar(
            hex("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534"));
        const openssl::EvpPkey peer = crypto::publicKeyFromPoint(
            hex("04700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287db71e509e3fd9b0"
                "60ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac"));
        const QByteArray shared =
            hex("46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b");
        QCOMPARE(crypto::ecdhSharedX(mine.get(), peer.get()), shared);
        QCOMPARE(vas::computeSharedSecret(mine.get(), peer.get()), shared);
        // The vector's own public key (Y odd), in the compressed form both protocols send.
        QCOMPARE(crypto::compressedPublicKey(mine.get()),
                 hex("03ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230"));
        const openssl::EvpPkey fromCompressed = smart_tap::getEcPublicKeyFromUBytes(
            hex("02700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287"));
        // The peer's Y is even: the compressed form decodes to the same point.
        QCOMPARE(crypto::ecdhSharedX(mine.get(), fromCompressed.get()), shared);
    }

    // RFC 6979, A.2.5: the P-256 key and its deterministic SHA-256 signature of "sample".
    void ecdsaP256() {
        const openssl::EvpPkey key = crypto::publicKeyFromPoint(
            hex("0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb67903fe1008b8bc9"
                "9a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299"));
        QByteArray der = hex("3046022100efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84e"
                             "af3716022100f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f"
                             "843acda8");
        QVERIFY(crypto::ecdsaVerifySha256(key.get(), "sample", der));
        QVERIFY(!crypto::ecdsaVerifySha256(key.get(), "samples", der));
        // The desk's own signature with the vector's private key verifies against its public key.
        const openssl::EvpPkey privateKey = crypto::privateKeyFromScalar(
            hex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721"));
        QVERIFY(crypto::ecdsaVerifySha256(
            key.get(), "sample", crypto::ecdsaSignSha256(privateKey.get(), "sample")));
        der[10] = char(der[10] ^ 1);
        QVERIFY(!crypto::ecdsaVerifySha256(key.get(), "sample", der));
    }
};

QTEST_GUILESS_MAIN(TestCryptoVectors)
#include "test_crypto_vectors.moc"
