// Freezing and unfreezing passes against the real local backend, through the app-side document
// store: the dates written, the document changed only after the pass service agreed, every
// failure text; and the freeze state read back from a pass. "Now" is a fixed clock.

#include "seeded_desk.h"

#include "models/app_exception.h"
#include "services/pass_api_account.h"
#include "services/pass_creation.h"
#include "services/pass_freezing.h"

#include <QTimeZone>

using test_support::awaitTask;

namespace {

// A local-time date-time on the hour. Rows that test day boundaries pass hour 0 or 23 explicitly.
QDateTime local(int year, int month, int day, int hour = 10)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// Empty when the pass has no "customFields" or when that value is not a map.
QVariantMap customFieldsOf(const QVariantMap &pass)
{
    return pass.value(QStringLiteral("customFields")).toMap();
}

} // namespace

// Each test makes a fresh stored pass through the desk, runs a PassFreezingService whose clock is
// fixed by serviceAt, and reads the document back through the same app-side store.
class TestPassFreezing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void freezeAndUnfreeze();
    void freeze_data();
    void freeze();
    void unfreeze_data();
    void unfreeze();
    void failures_data();
    void failures();
    void frozenState_data();
    void frozenState();

private:
    // A new pass of the demo business whose "customFields" are exactly `custom`.
    QString passWith(const QVariantMap &custom);
    // The lambda captures now by value, so each service keeps its own fixed time.
    PassFreezingService serviceAt(const QDateTime &now) const
    {
        return PassFreezingService(_desk.store(), [now] { return now; });
    }

    SeededDesk _desk;
    // Counts created passes, so each gets its own member ("freeze_member_1", "freeze_member_2",
    // ...) and the desk finds exactly one pass per member.
    int _members = 0;
};

void TestPassFreezing::initTestCase()
{
    QString why;
    // A failed start reports the desk's reason as the failure message.
    QVERIFY2(_desk.start(&why), qPrintable(why));
}

QString TestPassFreezing::passWith(const QVariantMap &custom)
{
    return _desk.passWith(QStringLiteral("freeze_member_%1").arg(++_members), custom);
}

// The whole round: a 10-day freeze from 1 March of a pass valid until 31 March, its state on
// 5 March, and the unfreeze that day.
void TestPassFreezing::freezeAndUnfreeze()
{
    // Worked numbers: a 10-day freeze from 1 March moves validFrom to 1 + 10 = 11 March and
    // validUntil from 31 March to 10 April. All other fields stay as they were.
    const QVariantMap before{
        {"validUntil", "2025-03-31"}, {"membershipArrivals", "3"}, {"isEmployeePass", "false"}};
    const QString id = passWith(before);
    QVERIFY(!id.isEmpty());
    const FixedAccount account(_desk.passApiKey());
    const QString path = "passes/" + id;

    const QDateTime firstOfMarch = local(2025, 3, 1, 9);
    auto freezing = serviceAt(firstOfMarch).freezePass(account, 10, id, firstOfMarch);
    awaitTask(std::move(freezing));
    QVariantMap frozen = before;
    frozen["validFrom"] = "2025-03-11";
    frozen["validUntil"] = "2025-04-10";
    const QVariantMap stored = _desk.data(path);
    QCOMPARE(customFieldsOf(stored), frozen);
    // "updated" is set to the fixed clock's time in milliseconds.
    QCOMPARE(stored.value("updated").toLongLong(), firstOfMarch.toMSecsSinceEpoch());

    const QDateTime fifthOfMarch = local(2025, 3, 5, 16);
    const PassFreezingService onTheFifth = serviceAt(fifthOfMarch);
    // 5 March is before validFrom (11 March), so the pass counts as frozen. The end date is
    // validFrom's date at midnight UTC.
    QVERIFY(onTheFifth.isPassCurrentlyFrozen(stored));
    QCOMPARE(PassFreezingService::getFreezeEndDate(stored),
             QDateTime(QDate(2025, 3, 11), QTime(0, 0), QTimeZone::utc()));

    // Unfreezing on 5 March, six days before 11 March, takes six days off: validUntil goes from 10
    // April to 4 April, and validFrom becomes today's date.
    auto unfreezing = onTheFifth.unfreezePass(account, id);
    awaitTask(std::move(unfreezing));
    QVariantMap unfrozen = before;
    unfrozen["validFrom"] = "2025-03-05";
    unfrozen["validUntil"] = "2025-04-04";
    const QVariantMap after = _desk.data(path);
    QCOMPARE(customFieldsOf(after), unfrozen);
    QCOMPARE(after.value("updated").toLongLong(), fifthOfMarch.toMSecsSinceEpoch());
    // With validFrom equal to today's date the pass is no longer frozen, as the "that day" row of
    // frozenState_data also shows.
    QVERIFY(!onTheFifth.isPassCurrentlyFrozen(after));
}

void TestPassFreezing::freeze_data()
{
    QTest::addColumn<QVariant>("validUntil");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("newFrom");
    QTest::addColumn<QString>("newUntil");

    // New dates are whole local calendar days added to the old ones, written as plain dates even
    // when validUntil was a date-time or milliseconds. For example, 23:00 on 1 March plus one day
    // gives 2 March, and 30 June 10:15 plus 5 days gives "2025-07-05".
    QTest::newRow("date text") << QVariant("2025-03-31") << local(2025, 3, 1) << 10 << "2025-03-11"
                               << "2025-04-10";
    QTest::newRow("late in the evening")
        << QVariant("2025-03-31") << local(2025, 3, 1, 23) << 1 << "2025-03-02"
        << "2025-04-01";
    QTest::newRow("renewed: local date-time")
        << QVariant("2025-06-30T10:15:00.000") << local(2025, 6, 1) << 5 << "2025-06-06"
        << "2025-07-05";
    QTest::newRow("milliseconds") << QVariant(local(2025, 5, 20, 12).toMSecsSinceEpoch())
                                  << local(2025, 5, 1) << 3 << "2025-05-04"
                                  << "2025-05-23";
    // Ten calendar days, also across the night the clocks go back (a day of 25 hours).
    QTest::newRow("across the end of summer time")
        << QVariant("2025-11-15") << local(2025, 10, 20) << 10 << "2025-10-30"
        << "2025-11-25";
}

void TestPassFreezing::freeze()
{
    QFETCH(QVariant, validUntil);
    QFETCH(QDateTime, start);
    QFETCH(int, days);
    QFETCH(QString, newFrom);
    QFETCH(QString, newUntil);
    // membershipType is there to show that fields other than the two dates are kept.
    const QString id = passWith({{"validUntil", validUntil}, {"membershipType", "Gold"}});
    QVERIFY(!id.isEmpty());
    auto freezing = serviceAt(start).freezePass(FixedAccount(_desk.passApiKey()), days, id, start);
    awaitTask(std::move(freezing));
    const QVariantMap expected{
        {"validFrom", newFrom}, {"validUntil", newUntil}, {"membershipType", "Gold"}};
    QCOMPARE(customFieldsOf(_desk.data("passes/" + id)), expected);
}

void TestPassFreezing::unfreeze_data()
{
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<QDateTime>("today");
    QTest::addColumn<QString>("newUntil");

    // The shift is the calendar days from today to validFrom, taken off validUntil. The "on the
    // last frozen day" row gives 10 March to 11 March = 1 day, so 10 April becomes 9 April. On or
    // after validFrom nothing is taken off, and validUntil stays 10 April.
    QTest::newRow("six days early")
        << QVariantMap{{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}}
        << local(2025, 3, 5) << "2025-04-04";
    QTest::newRow("on the last frozen day")
        << QVariantMap{{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}}
        << local(2025, 3, 10, 23) << "2025-04-09";
    QTest::newRow("freeze already ended: expiry kept")
        << QVariantMap{{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}}
        << local(2025, 3, 20) << "2025-04-10";
    QTest::newRow("on the day it ends")
        << QVariantMap{{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}}
        << local(2025, 3, 11, 0) << "2025-04-10";
    // validFrom as milliseconds and validUntil as a date-time: 2 days early (9 to 11 March) gives
    // 8 April, written as a plain date.
    QTest::newRow("milliseconds and a local date-time")
        << QVariantMap{{"validFrom", local(2025, 3, 11, 0).toMSecsSinceEpoch()},
                       {"validUntil", "2025-04-10T18:00:00.000"}}
        << local(2025, 3, 9) << "2025-04-08";
    // Six calendar days, also when the clocks go forward in between (a day of 23 hours).
    QTest::newRow("across the start of summer time")
        << QVariantMap{{"validFrom", "2025-03-31"}, {"validUntil", "2025-04-20"}}
        << local(2025, 3, 25, 0) << "2025-04-14";
}

void TestPassFreezing::unfreeze()
{
    QFETCH(QVariantMap, custom);
    QFETCH(QDateTime, today);
    QFETCH(QString, newUntil);
    const QString id = passWith(custom);
    QVERIFY(!id.isEmpty());
    auto unfreezing = serviceAt(today).unfreezePass(FixedAccount(_desk.passApiKey()), id);
    awaitTask(std::move(unfreezing));
    // In every row validFrom becomes today's date and the map has only these two keys, even when
    // the freeze had already ended.
    const QVariantMap expected{{"validFrom", today.date().toString(Qt::ISODate)},
                               {"validUntil", newUntil}};
    QCOMPARE(customFieldsOf(_desk.data("passes/" + id)), expected);
}

void TestPassFreezing::failures_data()
{
    QTest::addColumn<bool>("unfreeze");
    QTest::addColumn<QVariant>("key"); // invalid: the account has none
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<bool>("unknownPass");
    QTest::addColumn<QString>("message");

    // The data function runs after initTestCase, so the desk is started and its key is readable
    // here.
    const QVariant key = _desk.passApiKey();
    const QVariantMap valid{{"validUntil", "2025-03-31"}};
    const QVariantMap frozen{{"validFrom", "2025-03-11"}, {"validUntil", "2025-04-10"}};
    const QString freeze = "Failed to freeze pass: Exception: ";
    const QString unfreeze = "Failed to unfreeze pass: Exception: ";
    const QString refused = "Failed to update pass via API: {\"error\":\"Invalid API key\"}";

    QTest::newRow("freeze: no key")
        << false << QVariant() << valid << false << freeze + "API key not found";
    QTest::newRow("freeze: empty key")
        << false << QVariant(QString("")) << valid << false << freeze + "API key not found";
    QTest::newRow("freeze: unknown pass")
        << false << key << valid << true << freeze + "Pass not found";
    QTest::newRow("freeze: no expiry") << false << key << QVariantMap{{"membershipType", "Gold"}}
                                       << false << freeze + "Pass has no expiration date";
    // An unlimited pass ("-") fails while its expiry is being parsed, and the message shows the
    // raw text.
    QTest::newRow("freeze: unlimited pass") << false << key << QVariantMap{{"validUntil", "-"}}
                                            << false << freeze + "Invalid date format: -";
    QTest::newRow("freeze: refused by the pass service")
        << false << QVariant("kv_wrong") << valid << false << freeze + refused;
    QTest::newRow("unfreeze: no key")
        << true << QVariant() << frozen << false << unfreeze + "API key not found";
    QTest::newRow("unfreeze: unknown pass")
        << true << key << frozen << true << unfreeze + "Pass not found";
    QTest::newRow("unfreeze: never frozen")
        << true << key << valid << false << unfreeze + "Pass does not have freeze information";
    // The unreadable validFrom shows up in the message with a midnight UTC time added to it.
    QTest::newRow("unfreeze: unreadable freeze date")
        << true << key << QVariantMap{{"validFrom", "soon"}, {"validUntil", "2025-04-10"}} << false
        << unfreeze + "Invalid date format: soonT00:00:00.000Z";
    // A refusal carries the pass service's JSON error body in the message.
    QTest::newRow("unfreeze: refused by the pass service")
        << true << QVariant("kv_wrong") << frozen << false << unfreeze + refused;
}

void TestPassFreezing::failures()
{
    QFETCH(bool, unfreeze);
    QFETCH(QVariant, key);
    QFETCH(QVariantMap, custom);
    QFETCH(bool, unknownPass);
    QFETCH(QString, message);
    const QString id = passWith(custom);
    QVERIFY(!id.isEmpty());
    // The whole document is read before the call, so the final comparison also covers "updated".
    const QVariantMap before = _desk.data("passes/" + id);
    const FixedAccount account(key.isValid() ? std::optional<QString>(key.toString())
                                             : std::nullopt);
    // For an unknown pass the call targets another id, while the real pass created above must
    // still be unchanged.
    const QString target = unknownPass ? QStringLiteral("noSuchPass") : id;
    const PassFreezingService service = serviceAt(local(2025, 3, 5));
    try {
        auto task = unfreeze ? service.unfreezePass(account, target)
                             : service.freezePass(account, 10, target, local(2025, 3, 1));
        awaitTask(std::move(task));
        QFAIL("no failure");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), message);
    }
    // Every failure, including a refusal by the pass service, must leave the stored document
    // exactly as it was.
    QCOMPARE(_desk.data("passes/" + id), before); // nothing written
}

void TestPassFreezing::frozenState_data()
{
    // These passes are plain maps that are never stored, so only the state reading runs, not the
    // backend.
    QTest::addColumn<QVariantMap>("pass");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<QDateTime>("endDate"); // invalid: none

    const auto withFrom = [](const QVariant &from) {
        return QVariantMap{{"customFields", QVariantMap{{"validFrom", from}}}};
    };
    // A plain date text as validFrom ends the freeze at that date's midnight UTC. A local
    // date-time or milliseconds value ends it at that local moment.
    const QDateTime midnightUtc(QDate(2025, 3, 11), QTime(0, 0), QTimeZone::utc());
    QTest::newRow("no customFields")
        << QVariantMap{{"id", "p"}} << local(2025, 3, 5) << false << QDateTime();
    QTest::newRow("no validFrom") << QVariantMap{{"customFields",
                                                  QVariantMap{{"validUntil", "2025-04-10"}}}}
                                  << local(2025, 3, 5) << false << QDateTime();
    QTest::newRow("date: the day before")
        << withFrom("2025-03-11") << local(2025, 3, 10, 23) << true << midnightUtc;
    // A pass is frozen only while now is before validFrom: 23:00 the day before counts, 00:00 that
    // day does not.
    QTest::newRow("date: that day")
        << withFrom("2025-03-11") << local(2025, 3, 11, 0) << false << midnightUtc;
    QTest::newRow("local date-time") << withFrom("2025-03-11T18:30:00.000") << local(2025, 3, 10)
                                     << true << QDateTime(QDate(2025, 3, 11), QTime(18, 30));
    QTest::newRow("milliseconds") << withFrom(local(2025, 3, 11, 0).toMSecsSinceEpoch())
                                  << local(2025, 3, 11, 1) << false << local(2025, 3, 11, 0);
    // Texts that are not dates, a boolean, or a customFields value that is not a map all give no
    // end date and a pass that is not frozen.
    QTest::newRow("not a date") << withFrom("-") << local(2025, 3, 5) << false << QDateTime();
    QTest::newRow("not a date-time")
        << withFrom("Tuesday") << local(2025, 3, 5) << false << QDateTime();
    QTest::newRow("a boolean") << withFrom(true) << local(2025, 3, 5) << false << QDateTime();
    QTest::newRow("customFields not a map")
        << QVariantMap{{"customFields", "validFrom"}} << local(2025, 3, 5) << false << QDateTime();
}

void TestPassFreezing::frozenState()
{
    QFETCH(QVariantMap, pass);
    QFETCH(QDateTime, now);
    QFETCH(bool, frozen);
    QFETCH(QDateTime, endDate);
    QCOMPARE(serviceAt(now).isPassCurrentlyFrozen(pass), frozen);
    const std::optional<QDateTime> end = PassFreezingService::getFreezeEndDate(pass);
    // Checks that an end date is present exactly when one is expected, before comparing the
    // values.
    QCOMPARE(end.has_value(), endDate.isValid());
    if (end)
        QCOMPARE(*end, endDate);
}

// QTEST_MAIN builds the application object and runs the slots; the .moc include is needed for the
// Q_OBJECT class in this file.
QTEST_MAIN(TestPassFreezing)
#include "test_pass_freezing.moc"
