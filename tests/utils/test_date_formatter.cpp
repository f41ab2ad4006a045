// Reading and formatting of dates, and the time-left texts, in a fixed zone (Europe/Zagreb, set by
// the test's environment) with a fixed clock.

#include "localized_screen.h"
#include "platform/firestore/timestamp.h"
#include "utils/date_formatter.h"

#include <QDateTime>
#include <QTest>
#include <QWidget>

#include <ctime>
#include <limits>

namespace {

// Gives the milliseconds since the epoch of a wall-clock time in the process's local zone, so
// expected values follow the same zone as the code under test; in Zagreb winter time (UTC+1),
// 2024-01-15 00:00 is 23:00 UTC the day before.
qint64 localMs(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms)).toMSecsSinceEpoch();
}

// The instant every formatter test's clock returns, noon on 10 June 2024 local time, from which
// the time-left rows count.
const QDateTime fixedNow(QDate(2024, 6, 10), QTime(12, 0));

// The process's time zone for one scope, as a change of the system's zone during a run.
struct ZoneChange
{
    // Saves the current TZ value before overwriting it so the destructor can put it back, and
    // calls tzset so the C library rereads TZ at once.
    explicit ZoneChange(const char *zone)
        : _before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Restores the saved value and rereads it, so the zone change ends with the scope and later
    // tests see the environment's zone again.
    ~ZoneChange()
    {
        qputenv("TZ", _before);
        tzset();
    }
    // The TZ text that was in effect before construction.
    QByteArray _before;
};

} // namespace

// Data-driven QtTest case: each name_data slot fills a table, and the matching slot runs once per
// row, with init and cleanup around every run.
class TestDateFormatter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Pins the formatter's notion of now, so the time-left texts do not depend on when the
        // test runs.
        DateFormatter::setClock([] { return fixedNow; });
    }
    // Passing an empty function after each test keeps the fixed time from carrying over into the
    // next one.
    void cleanup() { DateFormatter::setClock({}); }

    void parseToMilliseconds_data();
    void parseToMilliseconds();
    void formatFromMillis_data();
    void formatFromMillis();
    void formatFallbacks();
    void timeLeft_data();
    void timeLeft();
    void zoneChangeDuringTheRun();
};

// Rows pair an input of any variant type with the expected milliseconds, or with an invalid
// variant meaning no result. Integers are read by character count: ten characters, sign included,
// count seconds and are multiplied by 1000, while thirteen are already milliseconds. So 1700000000
// becomes 1700000000000, and -123456789, ten characters with its minus sign, becomes
// -123456789000.
void TestDateFormatter::parseToMilliseconds_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected"); // qint64, or invalid for none

    const QVariant none;
    QTest::newRow("ten-digit integer counts seconds")
        << QVariant(qint64(1700000000)) << QVariant(qint64(1700000000000));
    QTest::newRow("ten-digit int counts seconds")
        << QVariant(int(1700000000)) << QVariant(qint64(1700000000000));
    QTest::newRow("thirteen-digit integer is milliseconds")
        << QVariant(qint64(1700000000123)) << QVariant(qint64(1700000000123));
    QTest::newRow("negative ten characters counts seconds")
        << QVariant(qint64(-123456789)) << QVariant(qint64(-123456789000));
    QTest::newRow("ten-digit text")
        << QVariant(QStringLiteral("1700000000")) << QVariant(qint64(1700000000000));
    // This text has ten characters, but the expected value is its digits as milliseconds and not
    // times 1000, so leading zeros keep it from counting as seconds.
    QTest::newRow("ten characters with leading zeros")
        << QVariant(QStringLiteral("0012345678")) << QVariant(qint64(12345678));
    QTest::newRow("thirteen-digit text")
        << QVariant(QStringLiteral("1700000000123")) << QVariant(qint64(1700000000123));
    QTest::newRow("yyyy-MM-dd") << QVariant(QStringLiteral("2024-01-15"))
                                << QVariant(localMs(2024, 1, 15));
    // Slash dates are read month first; the next row shows that day first is the fallback when the
    // first field cannot be a month.
    QTest::newRow("MM/dd/yyyy") << QVariant(QStringLiteral("01/15/2024"))
                                << QVariant(localMs(2024, 1, 15));
    QTest::newRow("31/12/2024 is no month 31, so dd/MM/yyyy")
        << QVariant(QStringLiteral("31/12/2024")) << QVariant(localMs(2024, 12, 31));
    QTest::newRow("dd-MM-yyyy") << QVariant(QStringLiteral("15-01-2024"))
                                << QVariant(localMs(2024, 1, 15));
    QTest::newRow("yyyy/MM/dd") << QVariant(QStringLiteral("2024/01/15"))
                                << QVariant(localMs(2024, 1, 15));
    QTest::newRow("fields take the digits present")
        << QVariant(QStringLiteral("2024-1-5")) << QVariant(localMs(2024, 1, 5));
    // An impossible day must give no value rather than roll over into March.
    QTest::newRow("no roll-over: 30 February") << QVariant(QStringLiteral("30/02/2024")) << none;
    // Characters left after the date send the input to a broader parse, which also takes the time.
    QTest::newRow("characters remain: general parse with time")
        << QVariant(QStringLiteral("2024-01-15 10:30")) << QVariant(localMs(2024, 1, 15, 10, 30));
    // Digits past milliseconds are dropped: .123456 yields 123 ms.
    QTest::newRow("local ISO date-time with microseconds")
        << QVariant(QStringLiteral("2024-01-15T10:30:00.123456"))
        << QVariant(localMs(2024, 1, 15, 10, 30, 0, 123));
    // These two rows name the same instant, since 10:30 UTC equals 12:30 at +02:00, so an explicit
    // offset overrides the local zone.
    QTest::newRow("ISO date-time in UTC")
        << QVariant(QStringLiteral("2024-01-15T10:30:00Z")) << QVariant(qint64(1705314600000));
    QTest::newRow("ISO date-time with offset")
        << QVariant(QStringLiteral("2024-01-15T12:30:00+02:00")) << QVariant(qint64(1705314600000));
    // Text with a T goes only the ISO date-time route, so a word that contains T fails instead of
    // reaching the patterns, and so does a date followed by a bare T.
    QTest::newRow("Tuesday contains T and is no date")
        << QVariant(QStringLiteral("Tuesday")) << none;
    QTest::newRow("a T text is not tried against the patterns")
        << QVariant(QStringLiteral("2024-01-15T")) << none;
    QTest::newRow("dash") << QVariant(QStringLiteral("-")) << none;
    QTest::newRow("empty text") << QVariant(QString()) << none;
    // Twenty digits exceed the 64-bit range, so the expected result is no value rather than a
    // wrapped number.
    QTest::newRow("integer text too large")
        << QVariant(QStringLiteral("99999999999999999999")) << none;
    // Seconds plus nanoseconds, with 987654321 ns adding 987 ms (cut, not rounded) to 1700000000
    // s.
    QTest::newRow("store timestamp")
        << QVariant::fromValue(platform::Timestamp{1700000000, 987654321})
        << QVariant(qint64(1700000000987));
    QTest::newRow("date-time") << QVariant(QDateTime::fromMSecsSinceEpoch(1700000000555))
                               << QVariant(qint64(1700000000555));
    // A real number is refused even when it holds a whole count of seconds, as are the boolean,
    // the map and the invalid variant below.
    QTest::newRow("real number") << QVariant(1700000000.0) << none;
    QTest::newRow("boolean") << QVariant(true) << none;
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << none;
    QTest::newRow("none") << none << none;
}

// A value is expected exactly when the row's expectation is a valid variant; presence is compared
// first so that a wrong presence fails before any value comparison.
void TestDateFormatter::parseToMilliseconds()
{
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    const auto result = DateFormatter::parseToMilliseconds(input);
    QCOMPARE(result.has_value(), expected.isValid());
    if (result)
        QCOMPARE(*result, expected.toLongLong());
}

// One fixed instant, 15 January 2024 at 21:05 local, in two languages; the short form shows the
// time even when includeTime is false, and the medium form shows it only when asked.
void TestDateFormatter::formatFromMillis_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("includeTime");
    QTest::addColumn<bool>("medium");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en short") << QByteArray("en") << true << false << "1/15/2024, 9:05 PM";
    QTest::newRow("en short ignores includeTime")
        << QByteArray("en") << false << false << "1/15/2024, 9:05 PM";
    QTest::newRow("en medium with time")
        << QByteArray("en") << true << true << "Jan 15, 2024, 9:05 PM";
    QTest::newRow("en medium date") << QByteArray("en") << false << true << "Jan 15, 2024";
    // The Croatian short form uses 24-hour time and zero-padded day and month.
    QTest::newRow("hr short") << QByteArray("hr") << true << false << "15. 01. 2024. 21:05";
    QTest::newRow("hr medium date") << QByteArray("hr") << false << true << "15. sij 2024.";
}

void TestDateFormatter::formatFromMillis()
{
    QFETCH(QByteArray, language);
    QFETCH(bool, includeTime);
    QFETCH(bool, medium);
    QFETCH(QString, expected);
    // LocalizedScreen sets the language before its widgets exist, and the formatter is handed only
    // the child widget.
    LocalizedScreen screen(language.constData());
    const QString text = DateFormatter::formatFromMillis(localMs(2024, 1, 15, 21, 5), screen.child,
                                                         includeTime, medium);
    QCOMPARE(plainSpaces(text), expected);
}

// Texts for values that cannot be shown: nothing set gives Unknown, unreadable input gives Invalid
// format, and a read value no date can hold gives Invalid date. With no widget the English text
// comes back, and it is capitalized as Invalid date, while the English screen gives Invalid Date.
void TestDateFormatter::formatFallbacks()
{
    LocalizedScreen hr("hr");
    LocalizedScreen en("en");
    // One language per run: each check applies its own first.
    auto inHr = [&hr] {
        // The lambda returns the child only after the locale call, so the argument is built with
        // Croatian in effect even though both providers exist at once.
        hr.provider.setLocale(AppLocale(QStringLiteral("hr")));
        return hr.child;
    };
    auto inEn = [&en] {
        en.provider.setLocale(AppLocale(QStringLiteral("en")));
        return en.child;
    };
    QCOMPARE(DateFormatter::formatFromMillis(QVariant(), inHr()), QStringLiteral("Nepoznato"));
    QCOMPARE(DateFormatter::formatFromMillis(QVariant(), nullptr), QStringLiteral("Unknown"));
    QCOMPARE(DateFormatter::formatFromMillis(QStringLiteral("Tuesday"), inHr()),
             QStringLiteral("Neispravan format"));
    QCOMPARE(DateFormatter::formatFromMillis(QStringLiteral("Tuesday"), inEn()),
             QStringLiteral("Invalid format"));
    // Gives the date text rather than the format text: the integer is read, but no date can hold
    // it.
    const QVariant outOfRange(qint64(9'000'000'000'000'000));
    QCOMPARE(DateFormatter::formatFromMillis(outOfRange, nullptr), QStringLiteral("Invalid date"));
    QCOMPARE(DateFormatter::formatFromMillis(outOfRange, inEn()), QStringLiteral("Invalid Date"));
    QCOMPARE(DateFormatter::formatFromMillis(outOfRange, inHr()),
             QStringLiteral("Neispravan datum"));
    // The most negative 64-bit value also gives the invalid-date text, both with a screen and
    // without one.
    const QVariant smallest(std::numeric_limits<qint64>::min());
    QCOMPARE(DateFormatter::formatFromMillis(smallest, inEn()), QStringLiteral("Invalid Date"));
    QCOMPARE(DateFormatter::formatFromMillis(smallest, nullptr), QStringLiteral("Invalid date"));
    // Seconds and milliseconds of the same instant format alike; so do the helpers.
    QCOMPARE(DateFormatter::formatFromMillis(qint64(1700000000), inEn()),
             DateFormatter::formatFromMillis(qint64(1700000000000), inEn()));
    // On a plain date, formatDateOnly gives the medium date form.
    QCOMPARE(DateFormatter::formatDateOnly(QStringLiteral("2024-01-15"), inEn()),
             QStringLiteral("Jan 15, 2024"));
    // formatDateTime with true is expected to match formatFromMillis in medium form with time.
    QCOMPARE(DateFormatter::formatDateTime(localMs(2024, 1, 15, 21, 5), inEn(), true),
             DateFormatter::formatFromMillis(localMs(2024, 1, 15, 21, 5), inEn(), true, true));
    // Without a screen the system's locale applies; it still shows the year.
    QVERIFY(DateFormatter::formatFromMillis(localMs(2024, 1, 15), nullptr).contains("2024") ||
            DateFormatter::formatFromMillis(localMs(2024, 1, 15), nullptr).contains("24"));
}

// Each row gives the expected text and colour for an expiry value, counted from the fixed noon of
// 10 June. Past days count back, today and tomorrow are named, and later dates show the whole days
// left. The colour is red when the value has expired or expires today, orange from tomorrow up to
// six days, and secondary from seven days on. Unreadable values give the critical colour with the
// invalid-date text.
void TestDateFormatter::timeLeft_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QVariant>("validUntil");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("color");

    const qint64 now = fixedNow.toMSecsSinceEpoch();
    const qint64 hour = 3'600'000;
    const qint64 day = 24 * hour;
    // Colours are compared as full ARGB values, alpha included.
    const QRgb red = 0xFFE74C3C, orange = 0xFFF39C12, secondary = 0x9E000000;
    const QRgb critical = 0xFFC42B1C;
    const QByteArray en("en"), hr("hr");

    QTest::newRow("not set") << en << QVariant() << "Not set" << secondary;
    QTest::newRow("not set hr") << hr << QVariant() << "Nije postavljeno" << secondary;
    // Unlike formatFromMillis, the time-left reader shows unreadable input as Invalid Date and not
    // as Invalid format.
    QTest::newRow("dash") << en << QVariant(QStringLiteral("-")) << "Invalid Date" << critical;
    QTest::newRow("dash hr") << hr << QVariant(QStringLiteral("-")) << "Neispravan datum"
                             << critical;
    // A dd/MM/yyyy text and a QDateTime, both accepted by parseToMilliseconds, count as unreadable
    // here.
    QTest::newRow("date patterns are not tried")
        << en << QVariant(QStringLiteral("31/12/2024")) << "Invalid Date" << critical;
    QTest::newRow("other types are unreadable")
        << en << QVariant(fixedNow.addDays(3)) << "Invalid Date" << critical;
    QTest::newRow("one hour past") << en << QVariant(now - hour) << "Expired today" << red;
    QTest::newRow("one hour past hr") << hr << QVariant(now - hour) << "Istekao danas" << red;
    // Twenty-five hours back is one full day, so the text is yesterday.
    QTest::newRow("yesterday") << en << QVariant(now - day - hour) << "Expired yesterday" << red;
    QTest::newRow("yesterday hr") << hr << QVariant(now - day - hour) << "Istekao jučer" << red;
    QTest::newRow("five days past") << en << QVariant(now - 5 * day) << "Expired 5 days ago" << red;
    QTest::newRow("21 days past hr")
        << hr << QVariant(now - 21 * day) << "Istekao prije 21 dan" << red;
    // Days are whole 24-hour spans cut toward zero, not calendar days: 20 hours ahead reaches 11
    // June 08:00 yet still counts as today, while 26 hours holds one full span and gives tomorrow.
    QTest::newRow("20 hours ahead") << en << QVariant(now + 20 * hour) << "Expires today" << red;
    QTest::newRow("20 hours ahead hr") << hr << QVariant(now + 20 * hour) << "Ističe danas" << red;
    QTest::newRow("26 hours ahead")
        << en << QVariant(now + 26 * hour) << "Expires tomorrow" << orange;
    QTest::newRow("26 hours ahead hr")
        << hr << QVariant(now + 26 * hour) << "Ističe sutra" << orange;
    // Ten-digit text counts seconds, so the instant is divided by 1000 before it is written as
    // text.
    QTest::newRow("three days as seconds text")
        << en << QVariant(QString::number((now + 3 * day + hour) / 1000)) << "3 days left"
        << orange;
    QTest::newRow("six days") << en << QVariant(now + 6 * day + hour) << "6 days left" << orange;
    // Seven days is the first count shown in the secondary colour; six days is still orange.
    QTest::newRow("seven days") << en << QVariant(now + 7 * day + hour) << "7 days left"
                                << secondary;
    // Croatian picks the noun form from the number: 21 takes dan, while 22 and 11 take dana.
    QTest::newRow("21 days hr") << hr << QVariant(now + 21 * day + hour) << "21 dan preostalo"
                                << secondary;
    QTest::newRow("22 days hr") << hr << QVariant(now + 22 * day + hour) << "22 dana preostalo"
                                << secondary;
    QTest::newRow("11 days hr") << hr << QVariant(now + 11 * day + hour) << "11 dana preostalo"
                                << secondary;
    // The date is read as local midnight on 13 June, 60 hours after the fixed noon, which is 2
    // whole days.
    QTest::newRow("ISO date text")
        << en << QVariant(QStringLiteral("2024-06-13")) << "2 days left" << orange;
    // The seconds field is the fixed now plus ten days, converted to seconds.
    QTest::newRow("store timestamp")
        << en << QVariant::fromValue(platform::Timestamp{(now + 10 * day) / 1000, 0})
        << "10 days left" << secondary;

    // Instants that no local date-time holds.
    const qint64 smallest = std::numeric_limits<qint64>::min();
    const qint64 largest = std::numeric_limits<qint64>::max();
    QTest::newRow("smallest 64-bit integer")
        << en << QVariant(smallest) << "Invalid Date" << critical;
    QTest::newRow("smallest 64-bit integer hr")
        << hr << QVariant(smallest) << "Neispravan datum" << critical;
    QTest::newRow("largest 64-bit integer")
        << en << QVariant(largest) << "Invalid Date" << critical;
    QTest::newRow("beyond the date range")
        << en << QVariant(qint64(8'640'000'000'000'001)) << "Invalid Date" << critical;
    QTest::newRow("smallest 64-bit integer as text")
        << en << QVariant(QString::number(smallest)) << "Invalid Date" << critical;
    QTest::newRow("ISO date beyond the date range")
        << en << QVariant(QStringLiteral("+999999-01-01")) << "Invalid Date" << critical;
    QTest::newRow("store timestamp beyond the date range")
        << en << QVariant::fromValue(platform::Timestamp{largest / 1000, 0}) << "Invalid Date"
        << critical;
    // A seconds value this large overflows when scaled to milliseconds, and the result must still
    // be the invalid text.
    QTest::newRow("store timestamp whose milliseconds overflow")
        << en << QVariant::fromValue(platform::Timestamp{largest, 0}) << "Invalid Date" << critical;
}

// Uses the same screen setup as formatFromMillis, so the text comes from the child widget's
// language and the count from the fixed clock.
void TestDateFormatter::timeLeft()
{
    QFETCH(QByteArray, language);
    QFETCH(QVariant, validUntil);
    QFETCH(QString, text);
    QFETCH(QRgb, color);
    LocalizedScreen screen(language.constData());
    const TimeLeftResult result = DateFormatter::getFormattedTimeLeft(validUntil, screen.child);
    QCOMPARE(result.text, text);
    QCOMPARE(result.color.rgba(), color);
}

// Reading and formatting take the zone from one source: a change of the process's zone during
// the run moves both alike, so a date read from a text shows as the same date and time.
void TestDateFormatter::zoneChangeDuringTheRun()
{
    // The text carries no zone, so it is both read and shown in the process's local zone.
    LocalizedScreen en("en");
    const QString text = QStringLiteral("2024-01-15T10:30");
    QCOMPARE(plainSpaces(DateFormatter::formatFromMillis(text, en.child)),
             QStringLiteral("1/15/2024, 10:30 AM"));
    // Switches the zone to New York for the rest of this slot; the destructor restores it when the
    // slot returns.
    const ZoneChange newYork("America/New_York");
    // The zoneless text is read and shown in New York time alike, so it still prints 10:30.
    QCOMPARE(plainSpaces(DateFormatter::formatFromMillis(text, en.child)),
             QStringLiteral("1/15/2024, 10:30 AM"));
    QCOMPARE(plainSpaces(DateFormatter::formatDateOnly(QStringLiteral("2024-01-15"), en.child)),
             QStringLiteral("Jan 15, 2024"));
    // 10:30 UTC is 5:30 in New York.
    QCOMPARE(plainSpaces(DateFormatter::formatFromMillis(qint64(1705314600000), en.child)),
             QStringLiteral("1/15/2024, 5:30 AM"));
}

QTEST_MAIN(TestDateFormatter)
#include "test_date_formatter.moc"
