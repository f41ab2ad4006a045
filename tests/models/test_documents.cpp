/*
 * Qt Test cases for AppException text, platform::Timestamp conversion to milliseconds, and reading
 * Location and ScanEvent from Firestore-style QVariantMap documents plus a separate id. Each
 * data-driven slot pairs a *_data table with a body that pulls the row through QFETCH. Missing
 * keys must fall back to defaults. A key present with the wrong value type must make fromFirestore
 * throw AppException rather than coerce the value.
 */
#include "models/app_exception.h"
#include "models/location.h"
#include "models/scan_event.h"
#include "platform/firestore/timestamp.h"

#include <QTest>

class TestDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exceptionTextForm()
    {
        const AppException e(QStringLiteral("User not authenticated"));
        // The text form puts "Exception: " in front of the message, and what() must yield the same
        // text as UTF-8, so both channels report identically.
        QCOMPARE(e.toString(), QStringLiteral("Exception: User not authenticated"));
        QCOMPARE(QString::fromUtf8(e.what()), e.toString());
    }

    void timestampToMilliseconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("nanos");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("whole") << qint64(1700000000) << 0 << qint64(1700000000000);
        // Nanoseconds are cut down to whole milliseconds, never rounded: 1 s + 999999 ns is
        // 1000.999 ms and reads 1000; 1 s + 999999999 ns reads 1999.
        QTest::newRow("truncated") << qint64(1) << 999999 << qint64(1000);
        QTest::newRow("last milli") << qint64(1) << 999999999 << qint64(1999);
        // Nanoseconds count forward even from a negative second: -1 s + 0.5 s gives -500 ms, not
        // -1500.
        QTest::newRow("before epoch") << qint64(-1) << 500000000 << qint64(-500);
    }
    void timestampToMilliseconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, nanos);
        QFETCH(qint64, ms);
        // Going through QVariant checks that Timestamp is a registered metatype that survives
        // wrapping and unwrapping.
        const QVariant v = QVariant::fromValue(platform::Timestamp{seconds, nanos});
        QVERIFY(v.canConvert<platform::Timestamp>());
        QCOMPARE(v.value<platform::Timestamp>().toMilliseconds(), ms);
    }

    void readsLocation()
    {
        // The extra "userId" and "created" keys are read but must not stop the result equalling a
        // Location built from id, name and address alone.
        const Location full = Location::fromFirestore(
            {{"name", "Main"}, {"address", "Ilica 1"}, {"userId", "u"}, {"created", 5}}, "l1");
        QCOMPARE(full, Location("l1", "Main", QStringLiteral("Ilica 1")));
        // An empty document still yields a Location: name becomes an empty string and address an
        // empty optional.
        const Location bare = Location::fromFirestore({}, "l2");
        QCOMPARE(bare.name(), QString());
        QVERIFY(!bare.address());
    }

    void failsOnWrongLocationTypes_data()
    {
        QTest::addColumn<QVariantMap>("data");
        // "created" must be an integer: text and a real number both throw, as do a numeric userId
        // and a numeric name.
        QTest::newRow("created text") << QVariantMap{{"name", "a"}, {"created", "2024"}};
        QTest::newRow("created real") << QVariantMap{{"name", "a"}, {"created", 1.5}};
        QTest::newRow("userId number") << QVariantMap{{"name", "a"}, {"userId", 3}};
        QTest::newRow("name number") << QVariantMap{{"name", 3}};
    }
    void failsOnWrongLocationTypes()
    {
        QFETCH(QVariantMap, data);
        QVERIFY_THROWS_EXCEPTION(AppException, Location::fromFirestore(data, "id"));
    }

    void readsScanEventDefaults()
    {
        // Defaults for an empty document: scanMode "unknown", scanTime 0, isValid false, empty
        // member fields and empty details.
        const ScanEvent e = ScanEvent::fromFirestore({}, "e1");
        QCOMPARE(e.id(), QStringLiteral("e1"));
        QCOMPARE(e.scanMode(), QStringLiteral("unknown"));
        QCOMPARE(e.scanTime(), 0);
        QVERIFY(!e.isValid());
        QVERIFY(!e.memberId());
        QVERIFY(!e.memberName());
        QVERIFY(e.validationDetails().isEmpty());
    }

    void readsScanEvent()
    {
        const QVariantMap details{{"reason", "expired"}};
        const ScanEvent e = ScanEvent::fromFirestore(
            {{"userId", "u"},
             {"passId", "p"},
             {"templateId", "t"},
             {"memberId", "m"},
             {"memberName", QVariant()},
             {"isValid", true},
             {"redemptionValue", "04AB"},
             {"scanTime", qint64(1700000000000)},
             {"scanMode", "desktop"},
             {"locationId", "l"},
             {"locationName", "Front"},
             {"validationDetails", details}},
            "e2");
        // Expected value in constructor order: id, userId, passId, templateId, memberId,
        // memberName, isValid, redemptionValue, scanTime, scanMode, locationId, locationName,
        // details.
        QCOMPARE(e, ScanEvent("e2", "u", "p", "t", QStringLiteral("m"), std::nullopt, true, "04AB",
                              1700000000000, "desktop", QStringLiteral("l"),
                              QStringLiteral("Front"), details));
    }

    void failsOnWrongScanEventTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("scanTime text") << "scanTime" << QVariant("1700000000000");
        QTest::newRow("isValid text") << "isValid" << QVariant("true");
        // validationDetails must be a map; a list throws. memberName accepts null but a number
        // throws.
        QTest::newRow("details list") << "validationDetails" << QVariant(QVariantList{1});
        QTest::newRow("memberName number") << "memberName" << QVariant(1);
        QTest::newRow("scanMode bool") << "scanMode" << QVariant(false);
    }
    void failsOnWrongScanEventTypes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(AppException, ScanEvent::fromFirestore({{key, value}}, "id"));
    }
};

QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"
