/*
 * Qt Test cases for MembershipPlan: reading Firestore-style maps with defaults and strict type
 * checks, 32-bit range checks on the integer counts, writing all fields back and reading them
 * again, equality and hashing by id, enum text forms, and expiration dates in local time. The
 * local() helper builds wall-clock datetimes, and plan() builds plans that differ only in type,
 * unit, duration and id. initTestCase requires a time zone with summer time, because several
 * expiration rows check behaviour across daylight-saving changes. Failure messages for the enum
 * columns come from the toString overloads, which QTest finds through argument lookup.
 */
#include "models/app_exception.h"
#include "models/membership_plan.h"

#include <QSet>
#include <QTest>

// Readable failure output for the enum columns (found by QTest through argument lookup).
char *toString(const MembershipType &type)
{
    // QTest takes ownership of the returned buffer, so the text is copied with qstrdup before the
    // temporary holding the bytes goes away.
    return qstrdup(qPrintable(membershipTypeText(type)));
}
char *toString(const DurationUnit &unit)
{
    return qstrdup(qPrintable(durationUnitText(unit)));
}

namespace {

// Hour and minute default to 0, so a call with only a date means local midnight.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

MembershipPlan plan(MembershipType type, DurationUnit unit, int duration,
                    const QString &id = QStringLiteral("p1"))
{
    // Argument order is id, name, description, type, duration, unit, quantity (none), price,
    // created, updated (none), active, userId.
    return MembershipPlan(id, QStringLiteral("Plan"), QString(), type, duration, unit, std::nullopt,
                          10.0, local(2024, 1, 1), std::nullopt, true, QStringLiteral("u1"));
}

} // namespace

class TestMembershipPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The daylight-saving rows need a zone with summer time (the test runs with TZ set).
        QVERIFY(local(2025, 1, 15).offsetFromUtc() != local(2025, 7, 15).offsetFromUtc());
    }

    void readsDefaultsFromEmptyDocument()
    {
        // Defaults for an empty document: type timeOnly, 1 month, no quantity, price 0, created at
        // epoch 0, no update, active, empty texts.
        const MembershipPlan p = MembershipPlan::fromFirestore({}, QStringLiteral("abc"));
        QCOMPARE(p.id(), QStringLiteral("abc"));
        QCOMPARE(p.name(), QString());
        QCOMPARE(p.description(), QString());
        QCOMPARE(p.type(), MembershipType::timeOnly);
        QCOMPARE(p.duration(), 1);
        QCOMPARE(p.durationUnit(), DurationUnit::month);
        QVERIFY(!p.quantity());
        QCOMPARE(p.price(), 0.0);
        QCOMPARE(p.created().toMSecsSinceEpoch(), 0);
        QVERIFY(!p.updated());
        QVERIFY(p.isActive());
        QCOMPARE(p.userId(), QString());
    }

    void readsFullDocument()
    {
        const QVariantMap doc{{"name", "Gold"},
                              {"description", "All access"},
                              {"type", "timeWithQuantity"},
                              {"duration", 3},
                              {"durationUnit", "week"},
                              {"quantity", 12},
                              {"price", 25},
                              {"created", qint64(1700000000123)},
                              {"updated", QVariant()},
                              {"isActive", false},
                              {"userId", "uid"}};
        const MembershipPlan p = MembershipPlan::fromFirestore(doc, QStringLiteral("x"));
        QCOMPARE(p.type(), MembershipType::timeWithQuantity);
        QCOMPARE(p.duration(), 3);
        QCOMPARE(p.durationUnit(), DurationUnit::week);
        QCOMPARE(p.quantity(), std::optional<int>(12));
        // The integer 25 from the document compares equal to 25.0 once read.
        QCOMPARE(p.price(), 25.0);
        QCOMPARE(p.created().toMSecsSinceEpoch(), qint64(1700000000123));
        // created comes back in local time with its millisecond part kept.
        QCOMPARE(p.created().timeSpec(), Qt::LocalTime);
        QVERIFY(!p.updated());
        QVERIFY(!p.isActive());
        QCOMPARE(p.userId(), QStringLiteral("uid"));
    }

    void readsEnumsByExactName_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("unit");
        QTest::addColumn<MembershipType>("expectedType");
        QTest::addColumn<DurationUnit>("expectedUnit");
        QTest::newRow("exact") << QVariant("employee") << QVariant("week")
                               << MembershipType::employee << DurationUnit::week;
        QTest::newRow("quantity, day") << QVariant("timeWithQuantity") << QVariant("day")
                                       << MembershipType::timeWithQuantity << DurationUnit::day;
        QTest::newRow("year") << QVariant("timeOnly") << QVariant("year")
                              << MembershipType::timeOnly << DurationUnit::year;
        // Enum names match exactly and case-sensitively. Capitalised, upper-case or plural names
        // fall back to timeOnly and month without throwing.
        QTest::newRow("capitalised") << QVariant("Employee") << QVariant("Week")
                                     << MembershipType::timeOnly << DurationUnit::month;
        QTest::newRow("upper case") << QVariant("EMPLOYEE") << QVariant("DAY")
                                    << MembershipType::timeOnly << DurationUnit::month;
        QTest::newRow("plural unit") << QVariant("employee") << QVariant("weeks")
                                     << MembershipType::employee << DurationUnit::month;
        // Non-text or null values also fall back to the defaults, unlike wrongly typed values for
        // the other keys, which throw.
        QTest::newRow("not a text")
            << QVariant(2) << QVariant(0) << MembershipType::timeOnly << DurationUnit::month;
        QTest::newRow("null") << QVariant() << QVariant() << MembershipType::timeOnly
                              << DurationUnit::month;
    }
    void readsEnumsByExactName()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariant, unit);
        const MembershipPlan p =
            MembershipPlan::fromFirestore({{"type", type}, {"durationUnit", unit}}, "id");
        QFETCH(MembershipType, expectedType);
        QFETCH(DurationUnit, expectedUnit);
        QCOMPARE(p.type(), expectedType);
        QCOMPARE(p.durationUnit(), expectedUnit);
    }

    void failsOnWrongValueTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name number") << "name" << QVariant(5);
        QTest::newRow("description bool") << "description" << QVariant(true);
        QTest::newRow("userId number") << "userId" << QVariant(1);
        QTest::newRow("duration text") << "duration" << QVariant("1");
        // Counts must be integers: 1.5 for duration throws rather than being cut to 1, and
        // "updated" rejects the real 1.0 even though it is whole.
        QTest::newRow("duration real") << "duration" << QVariant(1.5);
        QTest::newRow("quantity text") << "quantity" << QVariant("3");
        QTest::newRow("created text") << "created" << QVariant("2024-01-01");
        QTest::newRow("updated real") << "updated" << QVariant(1.0);
        QTest::newRow("isActive text") << "isActive" << QVariant("true");
        QTest::newRow("price text") << "price" << QVariant("9.99");
    }
    void failsOnWrongValueTypes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        try {
            MembershipPlan::fromFirestore({{key, value}}, "id");
            // Reached only if fromFirestore returns normally. Only AppException is caught here, so
            // any other exception also fails the row.
            QFAIL("read did not fail");
        } catch (const AppException &e) {
            // The message must name the offending key so the failing field can be found.
            QVERIFY2(e.message().contains(key), qPrintable(e.message()));
        }
    }

    // The counts are kept in 32 bits: a stored 64-bit value beyond that range fails the read
    // by name instead of turning into another count (2^32 + 1 would read as 1).
    void keepsThirtyTwoBitCountsExactly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("fits");
        // 2147483647 and -2147483648 are the int limits and must read back unchanged; one step
        // past either end must throw.
        QTest::newRow("duration at the top") << "duration" << QVariant(qint64(2147483647)) << true;
        QTest::newRow("duration at the bottom")
            << "duration" << QVariant(qint64(-2147483647 - 1)) << true;
        QTest::newRow("duration 2^32 + 1") << "duration" << QVariant(qint64(4294967297)) << false;
        QTest::newRow("duration one past the top")
            << "duration" << QVariant(qint64(2147483648)) << false;
        QTest::newRow("quantity 2^32") << "quantity" << QVariant(qint64(4294967296)) << false;
        QTest::newRow("quantity below the bottom")
            << "quantity" << QVariant(qint64(-2147483649)) << false;
        // An unsigned 64-bit value must be range-checked as well, not turned into -1 by
        // reinterpreting its bits.
        QTest::newRow("quantity unsigned, huge")
            << "quantity" << QVariant(quint64(18446744073709551615ULL)) << false;
    }
    void keepsThirtyTwoBitCountsExactly()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, fits);
        try {
            const MembershipPlan plan = MembershipPlan::fromFirestore({{key, value}}, "id");
            QVERIFY(fits);
            // For rows that fit, the stored count must come back exactly; only duration rows fit,
            // so value_or(0) is never used for a fitting row.
            QCOMPARE(qint64(key == "duration" ? plan.duration() : plan.quantity().value_or(0)),
                     value.toLongLong());
        } catch (const AppException &e) {
            QVERIFY2(!fits, qPrintable(e.message()));
            // A count out of range must name both the key and the words "out of range", keeping it
            // distinct from a type error.
            QVERIFY2(e.message().contains(key) && e.message().contains("out of range"),
                     qPrintable(e.message()));
        }
    }

    void writesAllElevenKeys()
    {
        const MembershipPlan p(QStringLiteral("id"), QStringLiteral("Gold"), QStringLiteral("d"),
                               MembershipType::employee, 2, DurationUnit::year, std::nullopt, 12.5,
                               QDateTime::fromMSecsSinceEpoch(1000), std::nullopt, false,
                               QStringLiteral("uid"));
        const QVariantMap map = p.toFirestore();
        const QStringList keys{"name",         "description", "type",  "duration",
                               "durationUnit", "quantity",    "price", "created",
                               "updated",      "isActive",    "userId"};
        // Exactly eleven keys, with none added and none left out even when optional fields are
        // empty.
        QCOMPARE(map.size(), 11);
        for (const QString &key : keys)
            QVERIFY2(map.contains(key), qPrintable(key));
        // Enums are written as bare names, without the "MembershipType." prefix that
        // membershipTypeText produces, because the reader accepts only the bare name.
        QCOMPARE(map["type"], QVariant("employee"));
        QCOMPARE(map["durationUnit"], QVariant("year"));
        // Empty optionals are written as null values rather than dropped, which is how the
        // eleven-key count holds.
        QVERIFY(map["quantity"].isNull());
        QVERIFY(map["updated"].isNull());
        // Price is written as a double, and created as epoch milliseconds.
        QCOMPARE(map["price"].metaType().id(), QMetaType::Double);
        QCOMPARE(map["created"].toLongLong(), qint64(1000));
        QCOMPARE(map["isActive"], QVariant(false));

        // Reading the written map back must restore every field the test set, so toFirestore and
        // fromFirestore stay symmetric.
        const MembershipPlan back = MembershipPlan::fromFirestore(map, "id");
        QCOMPARE(back.type(), MembershipType::employee);
        QCOMPARE(back.durationUnit(), DurationUnit::year);
        QCOMPARE(back.duration(), 2);
        QCOMPARE(back.price(), 12.5);
        QVERIFY(!back.quantity());
        QVERIFY(!back.updated());
        QVERIFY(!back.isActive());
    }

    void writesQuantityAndUpdatedWhenSet()
    {
        const MembershipPlan p(QStringLiteral("id"), QString(), QString(),
                               MembershipType::timeWithQuantity, 1, DurationUnit::month, 8, 0.0,
                               QDateTime::fromMSecsSinceEpoch(5),
                               QDateTime::fromMSecsSinceEpoch(1700000000999), true, QString());
        const MembershipPlan back = MembershipPlan::fromFirestore(p.toFirestore(), "id");
        QCOMPARE(back.quantity(), std::optional<int>(8));
        // A set updated time survives the round trip with its milliseconds, and the quantity comes
        // back as 8.
        QCOMPARE(back.updated()->toMSecsSinceEpoch(), qint64(1700000000999));
    }

    void equalAndHashedById()
    {
        const MembershipPlan a = plan(MembershipType::timeOnly, DurationUnit::day, 1, "same");
        const MembershipPlan b = plan(MembershipType::employee, DurationUnit::year, 9, "same");
        const MembershipPlan c = plan(MembershipType::timeOnly, DurationUnit::day, 1, "other");
        // Equality and hashing use only the id: a and b differ in type, unit and duration yet are
        // equal, so the set keeps two plans.
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<MembershipPlan>({a, b, c}).size(), 2);
    }

    void enumTextForms()
    {
        // The text forms are "TypeName.value", used for failure messages here.
        QCOMPARE(membershipTypeText(MembershipType::timeWithQuantity),
                 QStringLiteral("MembershipType.timeWithQuantity"));
        QCOMPARE(durationUnitText(DurationUnit::week), QStringLiteral("DurationUnit.week"));
    }

    void calculatesExpiration_data()
    {
        QTest::addColumn<MembershipType>("type");
        QTest::addColumn<DurationUnit>("unit");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("expected");
        // Day and week units add elapsed time and keep the clock reading; month and year units
        // land on local midnight.
        QTest::newRow("10 days keep clock time")
            << MembershipType::timeWithQuantity << DurationUnit::day << 10
            << local(2025, 5, 10, 14, 30) << local(2025, 5, 20, 14, 30);
        // Days past the end of the month roll over: January 31 plus one month in 2025 (28-day
        // February) overshoots by 3 days, giving March 3 at midnight.
        QTest::newRow("31 Jan + 1 month") << MembershipType::timeWithQuantity << DurationUnit::month
                                          << 1 << local(2025, 1, 31, 14, 30) << local(2025, 3, 3);
        // In 2024, February has 29 days, so the same start overshoots by 2 days and gives March 2.
        QTest::newRow("31 Jan + 1 month, leap year")
            << MembershipType::timeOnly << DurationUnit::month << 1 << local(2024, 1, 31, 9)
            << local(2024, 3, 2);
        // 13 months from December 2025 carries into the year after next, giving January 2027.
        QTest::newRow("month carries into next year")
            << MembershipType::timeOnly << DurationUnit::month << 13 << local(2025, 12, 15, 9)
            << local(2027, 1, 15);
        // A leap day plus one year, in a year without February 29, rolls forward to March 1.
        QTest::newRow("29 Feb + 1 year") << MembershipType::timeOnly << DurationUnit::year << 1
                                         << local(2024, 2, 29, 18) << local(2025, 3, 1);
        // Employee plans always end 100 years ahead at midnight. 2124 is a leap year, so February
        // 29 exists there.
        QTest::newRow("employee 100 years, leap day")
            << MembershipType::employee << DurationUnit::day << 1 << local(2024, 2, 29, 18)
            << local(2124, 2, 29);
        // For employee plans, the stored unit and duration have no effect: 6 months is ignored and
        // the end is 100 years later.
        QTest::newRow("employee ignores unit and duration")
            << MembershipType::employee << DurationUnit::month << 6 << local(2025, 7, 4, 11)
            << local(2125, 7, 4);
        // Zagreb moves to summer time on 30 March 2025 at 02:00: 24 hours later reads 13:00.
        QTest::newRow("day across spring change")
            << MembershipType::timeOnly << DurationUnit::day << 1 << local(2025, 3, 29, 12)
            << local(2025, 3, 30, 13);
        // ... and back to winter time on 26 October 2025 at 03:00.
        QTest::newRow("week across autumn change")
            << MembershipType::timeOnly << DurationUnit::week << 1 << local(2025, 10, 20, 9)
            << local(2025, 10, 27, 8);
        // A month step crosses the spring change but still ends at midnight, because the month is
        // counted on the calendar rather than as elapsed hours.
        QTest::newRow("month across change stays midnight")
            << MembershipType::timeOnly << DurationUnit::month << 1 << local(2025, 3, 15, 22)
            << local(2025, 4, 15);
    }
    void calculatesExpiration()
    {
        QFETCH(MembershipType, type);
        QFETCH(DurationUnit, unit);
        QFETCH(int, duration);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, expected);
        const QDateTime end = plan(type, unit, duration).calculateExpirationDate(start);
        // QDateTime equality compares instants. The separate time() check pins the wall-clock
        // reading in local time, which the daylight-saving rows depend on.
        QCOMPARE(end.toLocalTime(), expected);
        QCOMPARE(end.toLocalTime().time(), expected.time());
    }

    void expirationStartsNowByDefault()
    {
        const MembershipPlan p = plan(MembershipType::timeOnly, DurationUnit::day, 1);
        // Without an argument the start is the current time, so the end must fall between before
        // and after, each shifted by one day.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime end = p.calculateExpirationDate();
        const QDateTime after = QDateTime::currentDateTime();
        // A day unit adds exactly 24 hours of elapsed time, so a window of plain millisecond
        // offsets holds.
        QVERIFY(end >= before.addMSecs(24LL * 3600 * 1000));
        QVERIFY(end <= after.addMSecs(24LL * 3600 * 1000));
    }
};

QTEST_GUILESS_MAIN(TestMembershipPlan)
#include "test_membership_plan.moc"
