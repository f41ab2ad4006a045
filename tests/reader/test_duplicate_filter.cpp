// The duplicate rule shared by the PC/SC and serial paths.
#include "providers/scan_duplicate_filter.h"

#include <QTest>

class TestDuplicateFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row remembers PASS-1 at 9:30 and then asks about next after the offset. Both 0 and 2000
    // ms count as duplicates while 2001 does not, so 2000 ms is still inside the window. Matching
    // is case-sensitive, and a negative offset from a clock set back is still treated as a
    // duplicate.
    void rule_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("same at once") << "PASS-1" << qint64(0) << true;
        QTest::newRow("same at 2000 ms") << "PASS-1" << qint64(2000) << true;
        QTest::newRow("same at 2001 ms") << "PASS-1" << qint64(2001) << false;
        QTest::newRow("other at once") << "PASS-2" << qint64(0) << false;
        QTest::newRow("differs in case") << "pass-1" << qint64(1) << false;
        QTest::newRow("clock set back") << "PASS-1" << qint64(-60000) << true;
    }
    void rule()
    {
        QFETCH(QString, next);
        QFETCH(qint64, afterMs);
        QFETCH(bool, duplicate);
        const QDateTime delivered(QDate(2025, 3, 1), QTime(9, 30));
        ScanDuplicateFilter filter;
        // A payload that has never been remembered is not a duplicate, and isDuplicate alone does
        // not record it; remember() must be called.
        QVERIFY(!filter.isDuplicate("PASS-1", delivered));
        filter.remember("PASS-1", delivered);
        QCOMPARE(filter.isDuplicate(next, delivered.addMSecs(afterMs)), duplicate);
    }

    // One payload deep: a different payload in between makes the first new again.
    void onePayloadDeep()
    {
        const QDateTime at(QDate(2025, 3, 1), QTime(9, 30));
        ScanDuplicateFilter filter;
        filter.remember("A", at);
        filter.remember("B", at.addMSecs(10));
        // A is only 20 ms after it was remembered, well inside the window, yet it is new again
        // because remembering B replaced it.
        QVERIFY(!filter.isDuplicate("A", at.addMSecs(20)));
        QVERIFY(filter.isDuplicate("B", at.addMSecs(20)));
        QCOMPARE(filter.lastScannedData(), std::optional<QString>("B"));
    }
};

QTEST_GUILESS_MAIN(TestDuplicateFilter)
#include "test_duplicate_filter.moc"
