/*
 * Data-driven Qt tests pin down how MessageChannel moves between variant maps and values, and how
 * it copies, prints, compares and hashes. Each _data function builds rows of input maps and
 * expected results, and the matching test fetches one row at a time. fromJson is checked both for
 * lenient reading of type, enabled and order with defaults, and for throwing AppException on
 * values of the wrong kind. The round-trip test feeds toJson output back into fromJson, and the
 * remaining tests cover copyWith, toString, equality with qHash, and the default list.
 */
#include "models/app_exception.h"
#include "models/message_channel.h"

#include <QSet>
#include <QTest>

// QTest calls this overload to print MessageChannel values when a QCOMPARE fails and releases the
// buffer with delete[], so the text is copied with qstrdup instead of handing out the temporary's
// data.
char *toString(const MessageChannel &channel)
{
    return qstrdup(qPrintable(channel.toString()));
}

class TestMessageChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsChannelMaps_data()
    {
        QTest::addColumn<QVariantMap>("json");
        QTest::addColumn<MessageChannelType>("type");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("order");
        // When enabled and order are absent they default to true and 0, which every row expects
        // unless it sets them.
        QTest::newRow("sms only") << QVariantMap{{"type", "sms"}} << MessageChannelType::sms << true
                                  << 0;
        // A non-string type is not an error: the number 5 reads as sms, the same fallback an
        // unknown name gets.
        QTest::newRow("number type")
            << QVariantMap{{"type", 5}} << MessageChannelType::sms << true << 0;
        // Type names match regardless of case, so mixed-case "WhatsApp" here and upper-case
        // "VIBER" below both resolve.
        QTest::newRow("mixed case")
            << QVariantMap{{"type", "WhatsApp"}} << MessageChannelType::whatsapp << true << 0;
        QTest::newRow("stored form")
            << QVariantMap{{"type", "VIBER"}, {"enabled", false}, {"order", 4}}
            << MessageChannelType::viber << false << 4;
        QTest::newRow("unknown type")
            << QVariantMap{{"type", "telegram"}} << MessageChannelType::sms << true << 0;
        // Explicit null values behave exactly like absent keys.
        QTest::newRow("nulls") << QVariantMap{{"type", QVariant()},
                                              {"enabled", QVariant()},
                                              {"order", QVariant()}}
                               << MessageChannelType::sms << true << 0;
        QTest::newRow("empty") << QVariantMap{} << MessageChannelType::sms << true << 0;
    }
    void readsChannelMaps()
    {
        QFETCH(QVariantMap, json);
        QFETCH(MessageChannelType, type);
        QFETCH(bool, enabled);
        QFETCH(int, order);
        QCOMPARE(MessageChannel::fromJson(json), MessageChannel(type, enabled, order));
    }

    void failsOnWrongValueTypes_data()
    {
        QTest::addColumn<QVariantMap>("json");
        // Unlike type, enabled and order throw when present with the wrong kind: the text "true",
        // the text "1" and the real 1.0 are all rejected.
        QTest::newRow("enabled text") << QVariantMap{{"type", "sms"}, {"enabled", "true"}};
        QTest::newRow("order text") << QVariantMap{{"type", "sms"}, {"order", "1"}};
        QTest::newRow("order real") << QVariantMap{{"type", "sms"}, {"order", 1.0}};
        // Kept in 32 bits: 2^32 + 2 would otherwise read as order 2.
        QTest::newRow("order 2^32 + 2")
            << QVariantMap{{"type", "sms"}, {"order", qint64(4294967298)}};
        // -2^31 - 1, one below the smallest 32-bit int, is rejected just like the value above the
        // range.
        QTest::newRow("order below 32 bits")
            << QVariantMap{{"type", "sms"}, {"order", qint64(-2147483649)}};
    }
    void failsOnWrongValueTypes()
    {
        QFETCH(QVariantMap, json);
        QVERIFY_THROWS_EXCEPTION(AppException, MessageChannel::fromJson(json));
    }

    void writesUpperCaseTypeAndReadsBack()
    {
        const MessageChannel whatsapp(MessageChannelType::whatsapp, false, 7);
        const QVariantMap json = whatsapp.toJson();
        // toJson writes all three fields and spells the type in upper case.
        QCOMPARE(json, (QVariantMap{{"type", "WHATSAPP"}, {"enabled", false}, {"order", 7}}));
        QCOMPARE(MessageChannel::fromJson(json), whatsapp);
        QCOMPARE(MessageChannel(MessageChannelType::viber, true, 0).toJson()["type"],
                 QVariant("VIBER"));
        QCOMPARE(MessageChannel(MessageChannelType::sms, true, 0).toJson()["type"],
                 QVariant("SMS"));
    }

    void copiesWithReplacedValues()
    {
        const MessageChannel viber(MessageChannelType::viber, true, 1);
        // copyWith with no arguments yields an equal channel; std::nullopt keeps a field and a
        // value replaces it.
        QCOMPARE(viber.copyWith(), viber);
        QCOMPARE(viber.copyWith(false), MessageChannel(MessageChannelType::viber, false, 1));
        QCOMPARE(viber.copyWith(std::nullopt, 5),
                 MessageChannel(MessageChannelType::viber, true, 5));
    }

    void textForm()
    {
        QCOMPARE(MessageChannel(MessageChannelType::whatsapp, false, 3).toString(),
                 QStringLiteral("MessageChannel(type: MessageChannelType.whatsapp, enabled: "
                                "false, order: 3)"));
    }

    void equalityAndHashUseAllFields()
    {
        const MessageChannel a(MessageChannelType::sms, true, 2);
        QCOMPARE(qHash(a), qHash(MessageChannel(MessageChannelType::sms, true, 2)));
        QVERIFY(!(a == MessageChannel(MessageChannelType::viber, true, 2)));
        QVERIFY(!(a == MessageChannel(MessageChannelType::sms, false, 2)));
        QVERIFY(!(a == MessageChannel(MessageChannelType::sms, true, 1)));
        // a.copyWith() equals a and collapses into one set entry, while copyWith(false) differs,
        // leaving 2 entries.
        QCOMPARE((QSet<MessageChannel>{a, a.copyWith(), a.copyWith(false)}).size(), 2);
    }

    void defaultList()
    {
        // The defaults list whatsapp, viber and sms in that order, all enabled, with order 0, 1
        // and 2 following list position.
        QCOMPARE(MessageChannel::defaultChannels(),
                 (QList<MessageChannel>{MessageChannel(MessageChannelType::whatsapp, true, 0),
                                        MessageChannel(MessageChannelType::viber, true, 1),
                                        MessageChannel(MessageChannelType::sms, true, 2)}));
    }
};

QTEST_GUILESS_MAIN(TestMessageChannel)
#include "test_message_channel.moc"
