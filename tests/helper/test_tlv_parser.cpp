#include "helper/nfc.h"
#include "helper/tlv_parser.h"

#include <QTest>

#include <stdexcept>

namespace {

// "tag/length/value" for each item, to compare lists at a glance.
QStringList describe(const QList<TLV> &items) {
    QStringList out;
    for (const TLV &tlv : items) {
        out << tlv.tag + "/" + tlv.length + "/" + tlv.value;
        if (tlv.isNested)
            out << "nested!";
    }
    return out;
}

class FailingCard : public CardConnection {
public:
    QByteArray transmit(QByteArrayView) override { throw std::runtime_error("reader gone"); }
};

} // namespace

class TestTlvParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hexRoundTrip_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("mixed case") << "aBcD01" << QByteArray::fromHex("abcd01");
        QTest::newRow("final odd digit ignored") << "abc" << QByteArray::fromHex("ab");
        QTest::newRow("single digit") << "f" << QByteArray();
        QTest::newRow("all values") << "00ff7f80" << QByteArray::fromHex("00ff7f80");
    }
    void hexRoundTrip() {
        QFETCH(QString, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(hexToByteArray(hex), bytes);
        QCOMPARE(toHexString(bytes), hex.left(hex.size() / 2 * 2).toLower());
    }

    void hexRejectsOtherCharacters_data() {
        QTest::addColumn<QString>("hex");
        QTest::newRow("zz") << "zz";
        QTest::newRow("space") << "ab cd";
        QTest::newRow("sign") << "-1";
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("٣٣");
    }
    void hexRejectsOtherCharacters() {
        QFETCH(QString, hex);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hexToByteArray(hex));
    }

    void parse_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("one primitive")
            << "50084170706c65506179" << QStringList{"50/08/4170706c65506179"};
        QTest::newRow("constructed flattened")
            << "6f0a8403414243a503500141" << QStringList{"84/03/414243", "50/01/41"};
        QTest::newRow("multi-byte tag") << "9f250101" << QStringList{"9f25/01/01"};
        QTest::newRow("three-byte tag") << "5f81020100" << QStringList{"5f8102/01/00"};
        QTest::newRow("long form 81")
            << "9f258120" + QString(64, 'a') << QStringList{"9f25/8120/" + QString(64, 'a')};
        QTest::newRow("long form 82") << "c2820003010203" << QStringList{"c2/820003/010203"};
        QTest::newRow("0x80 alone is zero") << "c280c10101" << QStringList{"c2/80/", "c1/01/01"};
        QTest::newRow("padding ends the data") << "5001410000ffff" << QStringList{"50/01/41"};
        QTest::newRow("padding inside constructed ends only that level")
            << "a5055001410099"
               "c20101"
            << QStringList{"50/01/41", "c2/01/01"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("empty value") << "5000" << QStringList{"50/00/"};
    }
    void parse() {
        QFETCH(QString, hex);
        QFETCH(QStringList, items);
        QCOMPARE(describe(TLVParser::parse(hex)), items);
    }

    void parseRejectsOverruns_data() {
        QTest::addColumn<QString>("hex");
        QTest::newRow("value past end") << "500541";
        QTest::newRow("no length byte") << "50";
        QTest::newRow("multi-byte tag cut") << "9f";
        QTest::newRow("multi-byte tag continuation cut") << "5f81";
        QTest::newRow("long length cut") << "c282ff";
        QTest::newRow("long length past end") << "c2820100"
                                                 "01";
        QTest::newRow("huge length") << "c288ffffffffffffffff00";
        QTest::newRow("nested past its parent") << "6f035005414243";
    }
    void parseRejectsOverruns() {
        QFETCH(QString, hex);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, TLVParser::parse(hex));
    }

    void deepNestingIsAnErrorNotACrash() {
        // 5000 levels of constructed items, each holding the next.
        QByteArray data;
        for (int i = 0; i < 5000; ++i)
            data = QByteArray("\x20\x82", 2) + char(data.size() >> 8) + char(data.size()) + data;
        QList<TLV> out;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TLVParser::getTLVList(data, out));
    }

    void textForm() {
        const TLV tlv{"9f25", "8120", "ab", false};
        QCOMPARE(tlv.toString(), "Tag: 9f25, Length: 8120, Value: ab, IsNested: false");
    }

    void lengthInt_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<quint64>("length");
        QTest::newRow("short") << QByteArray::fromHex("7f") << quint64(127);
        QTest::newRow("81") << QByteArray::fromHex("8180") << quint64(128);
        QTest::newRow("82") << QByteArray::fromHex("820102") << quint64(258);
        QTest::newRow("80") << QByteArray::fromHex("80") << quint64(0);
        QTest::newRow("saturates") << QByteArray::fromHex("85ffffffffff") << quint64(UINT64_MAX);
    }
    void lengthInt() {
        QFETCH(QByteArray, field);
        QFETCH(quint64, length);
        QCOMPARE(TLVParser::getLengthInt(field), length);
    }

    void processApduNeverFails() {
        FailingCard card;
        QTest::ignoreMessage(QtInfoMsg, "Error during APDU processing: reader gone");
        QCOMPARE(nfc::processApdu(card, QByteArray::fromHex("00a4")), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestTlvParser)
#include "test_tlv_parser.moc"
