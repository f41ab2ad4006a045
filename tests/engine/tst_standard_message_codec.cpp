/*
 * Qt Test suite for the standard message and method codecs. It checks the exact bytes for each
 * value type, the size-prefix forms at their boundaries, and round trips of nested documents. It
 * also checks that malformed input is rejected with a CodecError naming the reason, the nesting
 * limit on both encode and decode, and method call and response envelopes. Expected bytes are
 * written as hex text, and hex() and fromHex() convert between that and the codec's byte vectors.
 */
#include "engine/client/standard_message_codec.h"
#include "engine/client/standard_method_codec.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace engine;

// Lets EncodableValue be used as a QTest data column.
Q_DECLARE_METATYPE(engine::EncodableValue)

namespace {

QByteArray hex(const std::vector<uint8_t> &bytes)
{
    // Lower-case hex, matching the expected strings below.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
}

std::vector<uint8_t> fromHex(const char *text)
{
    QByteArray raw = QByteArray::fromHex(text);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// Wraps the int 1 in depth one-element lists: nested(0) is 1, nested(2) is [[1]].
EncodableValue nested(int depth)
{
    EncodableValue v = EncodableValue(int32_t(1));
    for (int i = 0; i < depth; ++i)
        v = EncodableList{v};
    return v;
}

} // namespace

class TestStandardMessageCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesTheDocumentedBytes_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("null") << EncodableValue() << QByteArray("00");
        QTest::newRow("true") << EncodableValue(true) << QByteArray("01");
        QTest::newRow("false") << EncodableValue(false) << QByteArray("02");
        // Integers and doubles follow their type byte in little-endian order: int32 min is
        // 00000080 and 1.5 is 000000000000f83f.
        QTest::newRow("int32 -1") << EncodableValue(int32_t(-1)) << QByteArray("03ffffffff");
        QTest::newRow("int32 min") << EncodableValue(std::numeric_limits<int32_t>::min())
                                   << QByteArray("0300000080");
        QTest::newRow("int64 max") << EncodableValue(std::numeric_limits<int64_t>::max())
                                   << QByteArray("04ffffffffffffff7f");
        QTest::newRow("double 1.5") << EncodableValue(1.5) << QByteArray("06000000000000f83f");
        // The size counts bytes, not characters: "hé" is three UTF-8 bytes, 68 c3 a9, so its size
        // is 03.
        QTest::newRow("text") << EncodableValue("hé") << QByteArray("0703" "68c3a9");
        QTest::newRow("empty text") << EncodableValue("") << QByteArray("0700");
        QTest::newRow("bytes") << EncodableValue(EncodableBytes{0xde, 0xad})
                               << QByteArray("0802dead");
        QTest::newRow("list") << EncodableValue(EncodableList{int32_t(7), EncodableValue()})
                              << QByteArray("0c02" "0307000000" "00");
        // A text-keyed map (type 0e) writes each key as size and bytes without a type byte, "a"
        // becoming 0161, while the general map (0d) keeps the key's type byte 03.
        QTest::newRow("text-keyed map")
            << EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(true)}})
            << QByteArray("0e01" "0161" "01");
        QTest::newRow("general map")
            << EncodableValue(EncodableMap{{EncodableValue(int32_t(2)), EncodableValue("x")}})
            << QByteArray("0d01" "0302000000" "070178");
    }

    void encodesTheDocumentedBytes()
    {
        QFETCH(EncodableValue, value);
        QFETCH(QByteArray, bytes);
        const auto &codec = StandardMessageCodec::instance();
        QCOMPARE(hex(codec.encodeMessage(value)), bytes);
        // Decoding the same bytes must give the value back, so each row is checked in both
        // directions.
        QVERIFY(codec.decodeMessage(fromHex(bytes.constData())) == value);
    }

    // Sizes up to 253 take one byte; 254 to 65535 take fe plus two little-endian bytes; larger
    // take ff plus four, e.g. 65536 gives ff 00000100.
    void sizePrefixBoundaries_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("253") << 253 << QByteArray("fd");
        QTest::newRow("254") << 254 << QByteArray("fefe00");
        QTest::newRow("65535") << 65535 << QByteArray("feffff");
        QTest::newRow("65536") << 65536 << QByteArray("ff00000100");
    }

    void sizePrefixBoundaries()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, prefix);
        EncodableValue value{EncodableBytes(size_t(size), uint8_t(0xab))};
        auto bytes = StandardMessageCodec::instance().encodeMessage(value);
        // mid(2, …) skips the type byte's two hex digits. The total length is type byte plus
        // prefix plus payload, e.g. 1 + 3 + 254 = 258 for size 254.
        QCOMPARE(hex(bytes).mid(2, prefix.size()), prefix);
        QCOMPARE(bytes.size(), size_t(1 + prefix.size() / 2 + size));
        QVERIFY(StandardMessageCodec::instance().decodeMessage(bytes) == value);
    }

    void roundTripsNestedDocuments()
    {
        // Mixes 2^40 as int64, -0.0, a heterogeneous list, empty bytes and a map with an int key
        // holding ten levels of lists.
        EncodableMap document{
            {EncodableValue("name"), EncodableValue("Ana Horvat")},
            {EncodableValue("arrivals"), EncodableValue(int64_t(1) << 40)},
            {EncodableValue("ratio"), EncodableValue(-0.0)},
            {EncodableValue("tags"), EncodableValue(EncodableList{"a", int32_t(1), 2.5, false})},
            {EncodableValue("inner"),
             EncodableValue(EncodableMap{{EncodableValue(int32_t(1)), EncodableValue(nested(10))}})},
        };
        EncodableValue value(EncodableList{document, EncodableValue(), EncodableBytes{}});
        const auto &codec = StandardMessageCodec::instance();
        QVERIFY(codec.decodeMessage(codec.encodeMessage(value)) == value);

        // NaN is checked with isnan, since NaN never compares equal as a double.
        double nan = std::numeric_limits<double>::quiet_NaN();
        auto decoded = codec.decodeMessage(codec.encodeMessage(EncodableValue(nan)));
        QVERIFY(std::isnan(*decoded.getIf<double>()));
    }

    void rejectsMalformedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        QTest::newRow("truncated int32") << QByteArray("03ffff") << "truncated";
        QTest::newRow("truncated int64") << QByteArray("04ffffffff") << "truncated";
        QTest::newRow("truncated double") << QByteArray("060000") << "truncated";
        // 05 is not a known type, and 80 is a custom type that needs an extension this codec
        // lacks.
        QTest::newRow("unknown type") << QByteArray("05") << "unknown type byte 5";
        QTest::newRow("custom type, no extension") << QByteArray("80") << "unknown type byte 128";
        QTest::newRow("text past the end") << QByteArray("070568") << "truncated";
        QTest::newRow("bytes with 32-bit size past the end")
            << QByteArray("08ffffffff7f00") << "truncated";
        QTest::newRow("truncated size prefix") << QByteArray("08fe01") << "truncated";
        // A count larger than the remaining bytes gives "runs past the end", as in 0c01, where one
        // element is promised and none follows.
        QTest::newRow("list count past the end") << QByteArray("0c0500") << "runs past the end";
        QTest::newRow("huge list count") << QByteArray("0cffffffffff") << "runs past the end";
        QTest::newRow("map missing value") << QByteArray("0e010161") << "truncated";
        // c3 28 has a bad continuation byte, ed a0 80 encodes a surrogate and c0 af is an overlong
        // form.
        QTest::newRow("invalid UTF-8") << QByteArray("0702c328") << "UTF-8";
        QTest::newRow("surrogate in UTF-8") << QByteArray("0703eda080") << "UTF-8";
        QTest::newRow("overlong UTF-8") << QByteArray("0702c0af") << "UTF-8";
        // A null followed by one extra byte: the whole input must be consumed.
        QTest::newRow("trailing bytes") << QByteArray("0000") << "after the value";
        QTest::newRow("empty list element") << QByteArray("0c01") << "runs past the end";

        QByteArray deep;
        // Builds kMaxDepth + 2 one-element list headers around a null, well past the limit.
        for (int i = 0; i <= StandardMessageCodec::kMaxDepth + 1; ++i)
            deep += "0c01";
        deep += "00";
        QTest::newRow("deep nesting") << deep << "nested deeper";
    }

    void rejectsMalformedBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        try {
            StandardMessageCodec::instance().decodeMessage(fromHex(bytes.constData()));
            QFAIL("malformed bytes decoded");
        } catch (const CodecError &e) {
            // QVERIFY2 prints the actual message when the expected reason is not part of it.
            QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
        }
    }

    void nestingAtTheLimitIsAccepted()
    {
        const auto &codec = StandardMessageCodec::instance();
        // kMaxDepth lists still round trip, and one more level throws on encoding, so the limit
        // holds on the encoding side too.
        EncodableValue deepest = nested(StandardMessageCodec::kMaxDepth);
        QVERIFY(codec.decodeMessage(codec.encodeMessage(deepest)) == deepest);
        QVERIFY_THROWS_EXCEPTION(CodecError,
                                 codec.encodeMessage(nested(StandardMessageCodec::kMaxDepth + 1)));
    }

    void methodEnvelopes()
    {
        const auto &codec = StandardMethodCodec::instance();
        MethodCall call{"documents.get", EncodableMap{{EncodableValue("path"), EncodableValue("a/b")}}};
        MethodCall decoded = codec.decodeMethodCall(codec.encodeMethodCall(call));
        QCOMPARE(decoded.method, call.method);
        QVERIFY(decoded.arguments == call.arguments);

        auto error = codec.decodeResponse(
            codec.encodeResponse(MethodResponse::error("not-found", "No document", int32_t(3))));
        QCOMPARE(error.kind, MethodResponse::Kind::Error);
        QCOMPARE(error.errorCode, std::string("not-found"));
        QCOMPARE(error.errorMessage.value(), std::string("No document"));
        QVERIFY(error.errorDetails == EncodableValue(int32_t(3)));

        // An error with only a code decodes with no message at all, not an empty one.
        auto noMessage = codec.decodeResponse(codec.encodeResponse(MethodResponse::error("x")));
        QVERIFY(!noMessage.errorMessage.has_value());

        // An empty reply decodes as not implemented, and a lone text type byte as a decode_error
        // response, while decodeMethodCall throws when an int32 stands where the method name
        // should be.
        QCOMPARE(codec.decodeResponse({}).kind, MethodResponse::Kind::NotImplemented);
        auto garbage = codec.decodeResponse(fromHex("07"));
        QCOMPARE(garbage.kind, MethodResponse::Kind::Error);
        QCOMPARE(garbage.errorCode, std::string("decode_error"));
        QVERIFY_THROWS_EXCEPTION(CodecError, codec.decodeMethodCall(fromHex("0301000000")));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStandardMessageCodec)
#include "tst_standard_message_codec.moc"
