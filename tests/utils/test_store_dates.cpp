// Dates as the document store hands them out, read back from the real local backend (a written
// date-time comes back as the store's timestamp; the seeded templates carry one), through every
// reading and formatting of the date formatter, in a fixed zone (Europe/Zagreb, set by the
// test's environment).

#include "seeded_desk.h"

#include "localized_screen.h"
#include "platform/firestore/timestamp.h"
#include "utils/date_formatter.h"

#include <QWidget>

using test_support::awaitTask;

namespace {

// The same fixed noon as in the formatter tests, so the time-left rows count from 10 June 2024
// 12:00 local.
const QDateTime fixedNow(QDate(2024, 6, 10), QTime(12, 0));

} // namespace

// Runs against a started local backend: initTestCase writes one document and reads it back
// together with the active template, and the later slots read dates only from those two maps.
class TestStoreDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // QVERIFY2 stops the whole case with the reason if the backend did not start, since every
        // later slot needs it.
        QVERIFY2(_desk.start(&why), qPrintable(why));
        // future lies 10 days, 1 hour and 30.987 seconds after the fixed now, and past lies 5 days
        // and 1 hour before it; these spans give the 10 days and 5 days texts below.
        const QVariantMap written{{"future", QDateTime(QDate(2024, 6, 20), QTime(13, 0, 30, 987))},
                                  {"past", QDateTime(QDate(2024, 6, 5), QTime(11, 0))},
                                  {"userId", _desk.ownerUid()}};
        // A document of the account's own, in one of its collections, as the store's rules ask.
        awaitTask(_desk.store()->doc(QStringLiteral("scan_events/store-dates-known")).set(written));
        // Read back through the store, so the date-times return as store timestamps and not as
        // QDateTime.
        _stored = _desk.data(QStringLiteral("scan_events/store-dates-known"));
        _template = _desk.data(QStringLiteral("templates/") + _desk.activeTemplate());
    }

    void init()
    {
        DateFormatter::setClock([] { return fixedNow; });
    }
    void cleanup() { DateFormatter::setClock({}); }

    void storeHandsOutItsTimestamp()
    {
        // Both the written date and the seeded one must arrive as platform::Timestamp, so the
        // other slots exercise the timestamp path.
        for (const QVariant &value : {_stored.value("future"), _template.value("created")})
            QCOMPARE(value.metaType(), QMetaType::fromType<platform::Timestamp>());
    }

    void parseToMilliseconds()
    {
        const qint64 future =
            QDateTime(QDate(2024, 6, 20), QTime(13, 0, 30, 987)).toMSecsSinceEpoch();
        // The timestamp must keep the 987 milliseconds of the written time.
        QCOMPARE(DateFormatter::parseToMilliseconds(_stored.value("future")), future);
    }

    void formatters_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("shortForm");  // formatFromMillis with its defaults
        QTest::addColumn<QString>("mediumTime"); // formatFromMillis, medium with time
        QTest::addColumn<QString>("dateOnly");   // formatDateOnly
        QTest::newRow("en") << QByteArray("en") << "6/20/2024, 1:00 PM"
                            << "Jun 20, 2024, 1:00 PM"
                            << "Jun 20, 2024";
        QTest::newRow("hr") << QByteArray("hr") << "20. 06. 2024. 13:00"
                            << "20. lip 2024. 13:00"
                            << "20. lip 2024.";
    }
    void formatters()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, shortForm);
        QFETCH(QString, mediumTime);
        QFETCH(QString, dateOnly);
        LocalizedScreen screen(language.constData());
        // future is 20 June 2024 at 13:00:30.987 local, and every form shown drops the seconds.
        const QVariant value = _stored.value("future");
        QCOMPARE(plainSpaces(DateFormatter::formatFromMillis(value, screen.child)), shortForm);
        QCOMPARE(plainSpaces(DateFormatter::formatFromMillis(value, screen.child, true, true)),
                 mediumTime);
        QCOMPARE(plainSpaces(DateFormatter::formatDateOnly(value, screen.child)), dateOnly);
        // Reading to milliseconds and then formatting must give the same short text as formatting
        // the timestamp directly.
        const auto milliseconds = DateFormatter::parseToMilliseconds(value);
        QVERIFY(milliseconds);
        QCOMPARE(plainSpaces(DateFormatter::formatDateTime(*milliseconds, screen.child)),
                 shortForm);
    }

    void timeLeft_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("color");
        const QRgb red = 0xFFE74C3C, secondary = 0x9E000000;
        QTest::newRow("ahead") << QByteArray("en") << "future"
                               << "10 days left" << secondary;
        QTest::newRow("ahead hr") << QByteArray("hr") << "future"
                                  << "10 dana preostalo" << secondary;
        QTest::newRow("past") << QByteArray("en") << "past"
                              << "Expired 5 days ago" << red;
        QTest::newRow("past hr") << QByteArray("hr") << "past"
                                 << "Istekao prije 5 dana" << red;
    }
    void timeLeft()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QRgb, color);
        LocalizedScreen screen(language.constData());
        const TimeLeftResult result =
            DateFormatter::getFormattedTimeLeft(_stored.value(key), screen.child);
        QCOMPARE(result.text, text);
        QCOMPARE(result.color.rgba(), color);
    }

    // The demo business's templates were created thirty days before the server seeded them.
    void seededTemplateDate()
    {
        // The real clock applies here because the seeded date is relative to when the backend
        // seeded it, not to the fixed noon.
        DateFormatter::setClock({});
        const QVariant created = _template.value("created");
        const auto milliseconds = DateFormatter::parseToMilliseconds(created);
        QVERIFY(milliseconds);
        const qint64 thirtyDays = 30LL * 86'400'000;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // created lies no later than thirty days ago and less than an hour before that, which
        // leaves room for the time between seeding and this check.
        QVERIFY(*milliseconds <= now - thirtyDays);
        QVERIFY(*milliseconds > now - thirtyDays - 3'600'000);
        LocalizedScreen en("en");
        // Thirty days plus under an hour, cut to whole days, gives 30.
        QCOMPARE(DateFormatter::getFormattedTimeLeft(created, en.child).text,
                 QStringLiteral("Expired 30 days ago"));
        // Formatting the timestamp and its milliseconds must agree, and the timestamp must not
        // fall back to the unreadable-format text.
        QCOMPARE(DateFormatter::formatDateOnly(created, en.child),
                 DateFormatter::formatDateOnly(*milliseconds, en.child));
        QVERIFY(DateFormatter::formatDateOnly(created, en.child) !=
                QStringLiteral("Invalid format"));
    }

private:
    // Kept running for the whole case, while _stored and _template are filled once in initTestCase
    // and only read afterwards.
    SeededDesk _desk;
    QVariantMap _stored;
    QVariantMap _template;
};

QTEST_MAIN(TestStoreDates)
#include "test_store_dates.moc"
