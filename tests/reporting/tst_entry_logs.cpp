// The entry logs screen against the seeded local backend: the period inside the query (older
// scans of a period found behind newer ones), the inclusive day end and the seconds or
// milliseconds of a scan time, the location filter and its names, the newest snapshot winning
// over a page still loading, the name cache, and a row opening its member. Each test reports
// on a day of its own (a fixed clock), so the scans of one test are outside the others' periods.

#include "reporting_desk.h"

#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "providers/locations_provider.h"
#include "screens/entry_logs/entry_logs_screen.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/row_table.h"
#include "utils/date_formatter.h"
#include "widgets/duration_picker.h"

using test_support::awaitTask;

namespace {

// Upper bound in milliseconds for each wait on the local backend: settle's loading wait and every
// QTRY check in this file.
constexpr int kEntryTimeout = 20000;

// Builds the time from a date and a time without a zone, so it is read in the system's local zone,
// the same zone the fixed clock of show() and the screen's day bounds use.
qint64 ms(const QDate &day, const QTime &time)
{
    return QDateTime(day, time).toMSecsSinceEpoch();
}

} // namespace

class TestEntryLogs : public QObject
{
    Q_OBJECT

    ReportingDesk &_d = ReportingDesk::instance();
    // Ids of the two locations made in initTestCase. They are found by name afterwards, so the
    // results of addLocation are not needed.
    QString _north;
    QString _south;

    // Writes scan events of the owner: id -> scan time, with `extra` fields for each.
    void addEvents(const QList<QPair<QString, qint64>> &events, const QVariantMap &extra = {})
    {
        // All events of one call go in a single batch, and the batch is committed before the
        // caller goes on.
        platform::WriteBatch batch = _d.desk.store()->batch();
        for (const auto &[id, scanTime] : events) {
            // Each field derived from the id, such as "pass-x" and "member-x", keeps the events of
            // different tests apart.
            QVariantMap data{{"userId", _d.desk.ownerUid()},  {"passId", "pass-" + id},
                             {"templateId", "template-none"}, {"memberId", "member-" + id},
                             {"memberName", "Member " + id},  {"isValid", true},
                             {"redemptionValue", "r-" + id},  {"scanTime", scanTime},
                             {"scanMode", "desktop"},         {"validationDetails", QVariantMap()}};
            // An invalid QVariant in `extra` removes the default field instead of storing a null.
            // For example, {"memberName", QVariant()} writes an event with no stored name, so the
            // screen has to look the name up.
            for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
                if (it.value().isValid())
                    data.insert(it.key(), it.value());
                else
                    data.remove(it.key());
            }
            // The document id is the event id, and ids() reads this id back from the screen's
            // events.
            batch.set(_d.desk.store()->doc("scan_events/" + id), data);
        }
        awaitTask(batch.commit());
    }

    // The clock is fixed at 10:00 on `today`, so the default "today" period is that day. The
    // member route lets a row open its member. Returns null when the current page is not an
    // EntryLogsScreen, and callers check this with QVERIFY.
    EntryLogsScreen *show(const QDate &today, const QString &language = "en")
    {
        DateFormatter::setClock([today] { return QDateTime(today, QTime(10, 0)); });
        _d.show(
            {toolkit::Route::page("/entry-logs",
                                  [](const toolkit::RouteState &) { return new EntryLogsScreen; }),
             toolkit::Route::page("/members/:memberId", &ReportingDesk::stub)},
            "/entry-logs", language);
        EntryLogsScreen *screen = _d.page<EntryLogsScreen>();
        if (screen)
            settle(screen);
        return screen;
    }
    // The result of the loading wait is ignored on purpose: a timeout shows up in the comparisons
    // that follow.
    static void settle(EntryLogsScreen *screen)
    {
        (void)QTest::qWaitFor([screen] { return !screen->isLoading(); }, kEntryTimeout);
        // A snapshot that is still on its way changes nothing visible after this.
        QTest::qWait(300);
    }
    // Ids in the order the screen holds its events, which the tests expect newest first.
    static QStringList ids(const EntryLogsScreen *screen)
    {
        QStringList out;
        for (const ScanEvent &event : screen->events())
            out << event.id();
        return out;
    }
    // Inclusive on both ends, counting down when from > to, with numbers padded to two digits. For
    // example, range("t-", 15, 6) gives t-15, t-14 … t-06, which is ten ids.
    static QStringList range(const QString &prefix, int from, int to)
    {
        QStringList out;
        // The direction is chosen again on each pass from from and to, which never change, so the
        // same test and step apply on every iteration.
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
            out << prefix + QString::number(i).rightJustified(2, '0');
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // On failure, start() fills `why` with the reason, and that reason becomes the failure
        // message.
        QVERIFY2(_d.start(&why), qPrintable(why));
        LocationsProvider *locations = _d.providers->locations();
        awaitTask(locations->addLocation(QStringLiteral("Reporting North")));
        awaitTask(locations->addLocation(QStringLiteral("Reporting South")));
        for (const Location &location : locations->locations()) {
            if (location.name() == QLatin1String("Reporting North"))
                _north = location.id();
            if (location.name() == QLatin1String("Reporting South"))
                _south = location.id();
        }
        QVERIFY(!_north.isEmpty() && !_south.isEmpty());
    }
    // Runs after every test. It closes the screen and drops the fixed clock, so no test's clock or
    // open page leaks into the next one.
    void cleanup()
    {
        _d.close();
        DateFormatter::setClock({});
    }

    void dayBoundsAndScanTimeUnits()
    {
        const QDate day(2031, 3, 4);
        // b-before is the last millisecond of the day before and b-after the first of the day
        // after, so both test the period bounds. b-seconds is noon of the day written in seconds.
        addEvents({{"b-start", ms(day, QTime(0, 0))},
                   {"b-late", ms(day, QTime(23, 59, 59, 500))},
                   {"b-before", ms(day.addDays(-1), QTime(23, 59, 59, 999))},
                   {"b-after", ms(day.addDays(1), QTime(0, 0))},
                   {"b-seconds", ms(day, QTime(12, 0)) / 1000}});
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        // The last half second of the day is today's; seconds are read as seconds.
        QCOMPARE(ids(screen), (QStringList{"b-late", "b-start", "b-seconds"}));
        QCOMPARE(screen->content(), EntryLogsScreen::Content::Table);
        QVERIFY(!screen->hasMore());

        // 1,000,000,000,000 counts as seconds (far in the future), one more as milliseconds.
        addEvents({{"u-ms", 1000000000001LL},
                   {"u-seconds-limit", 1000000000000LL},
                   {"u-seconds", 1000000000LL}});
        // 1,000,000,000 seconds after the epoch falls on 9 September 2001, so u-ms and u-seconds
        // lie in this day. u-seconds-limit, read as seconds, lies thousands of years later.
        const QDate then(2001, 9, 9);
        // Emitting the picker's signal stands in for a user choosing this custom whole day.
        Q_EMIT screen->picker()->durationChanged(SelectedDuration(DurationPeriod::custom,
                                                                  SelectedDuration::dayStart(then),
                                                                  SelectedDuration::dayEnd(then)));
        settle(screen);
        QCOMPARE(ids(screen), (QStringList{"u-ms", "u-seconds"}));
    }

    // "Today" is the clock's day: across midnight the list moves to the new day, so its scans
    // show and the day before's go, without a touch on the page.
    void todayMovesAcrossMidnight()
    {
        const QDate day(2031, 3, 20);
        addEvents({{"m-evening", ms(day, QTime(23, 58))}});
        // The clock lambda captures `now` by reference, so assigning to `now` later moves the
        // screen's clock. cleanup() drops this lambda before another test runs.
        QDateTime now(day, QTime(23, 59, 59, 700));
        DateFormatter::setClock([&now] { return now; });
        _d.show(
            {toolkit::Route::page("/entry-logs",
                                  [](const toolkit::RouteState &) { return new EntryLogsScreen; }),
             toolkit::Route::page("/members/:memberId", &ReportingDesk::stub)},
            "/entry-logs", "en");
        EntryLogsScreen *screen = _d.page<EntryLogsScreen>();
        QVERIFY(screen);
        settle(screen);
        QCOMPARE(ids(screen), QStringList{"m-evening"});

        // The clock passes midnight with nothing done to the page. The new event lies in the new
        // day, so it can only appear if the query moved to that day.
        now = QDateTime(day.addDays(1), QTime(0, 0, 1));
        addEvents({{"m-after", ms(day.addDays(1), QTime(0, 0, 1))}});
        QTRY_COMPARE_WITH_TIMEOUT(ids(screen), QStringList{"m-after"}, kEntryTimeout);
        // The selection is still the "today" period and has not been frozen into a custom range of
        // the old day.
        QCOMPARE(screen->selectedDuration().period(), DurationPeriod::today);
    }

    void yesterdayBehindTodaysScans()
    {
        const QDate day(2031, 3, 11);
        QList<QPair<QString, qint64>> events;
        // Fifteen scans today at 08:01 to 08:15 and three yesterday at 20:01 to 20:03. Yesterday's
        // scans are older, so without the period in the query they would follow today's scans in
        // the later pages.
        for (int i = 1; i <= 15; ++i)
            events.append(
                {QStringLiteral("t-%1").arg(i, 2, 10, QLatin1Char('0')), ms(day, QTime(8, i))});
        for (int i = 1; i <= 3; ++i)
            events.append({QStringLiteral("y-%1").arg(i, 2, 10, QLatin1Char('0')),
                           ms(day.addDays(-1), QTime(20, i))});
        addEvents(events);
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        // The first page holds ten events, t-15 down to t-06.
        QCOMPARE(ids(screen), range("t-", 15, 6));
        QVERIFY(screen->hasMore());
        QVERIFY(screen->loadMoreButton()->isVisibleTo(screen));
        _d.screenshot(QStringLiteral("entry-logs-load-more"));
        screen->loadNextPage();
        settle(screen);
        // The second page brings the remaining five. hasMore turns false because yesterday's scans
        // are not counted in today's pages.
        QCOMPARE(ids(screen), range("t-", 15, 1));
        QVERIFY(!screen->hasMore());

        screen->picker()->choosePeriod(DurationPeriod::yesterday);
        settle(screen);
        QCOMPARE(ids(screen), range("y-", 3, 1));
        QVERIFY(!screen->hasMore());
        QVERIFY(!screen->loadMoreButton()->isVisibleTo(screen));
    }

    void locationFilterAndNames()
    {
        const QDate day(2031, 3, 18);
        // l-north has a location id but no stored location name. l-south keeps a stored name that
        // differs from the account's name for that location. l-none has neither.
        addEvents({{"l-north", ms(day, QTime(9, 0))}},
                  {{"locationId", _north}, {"locationName", QVariant()}});
        addEvents({{"l-south", ms(day, QTime(9, 5))}},
                  {{"locationId", _south}, {"locationName", "South as scanned"}});
        addEvents({{"l-none", ms(day, QTime(9, 10))}});
        // The current location becomes the screen's starting location filter.
        awaitTask(_d.providers->locations()->setCurrentLocation(_north, "Reporting North"));
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        QCOMPARE(screen->locationFilter(), std::optional(_north));
        QCOMPARE(ids(screen), QStringList{"l-north"});
        // A location name missing from the event comes from the account's locations.
        QCOMPARE(screen->events().first().locationName(),
                 std::optional<QString>("Reporting North"));
        QCOMPARE(screen->locationBox()->value().toString(), _north);

        // A null value stands for "all locations" and clears the filter.
        Q_EMIT screen->locationBox()->valueSelected(QVariant());
        settle(screen);
        QVERIFY(!screen->locationFilter());
        QCOMPARE(ids(screen), (QStringList{"l-none", "l-south", "l-north"}));
        // A name stored on the event is kept in place of the account's name for that location.
        QCOMPARE(screen->events().at(1).locationName(), std::optional<QString>("South as scanned"));
        QVERIFY(!screen->events().first().locationName());
        _d.screenshot(QStringLiteral("entry-logs-all-locations"));
        // Clears the current location so the screens of later tests start without a filter.
        awaitTask(_d.providers->locations()->clearCurrentLocation());
    }

    void theNewestSnapshotWinsOverALoadingPage()
    {
        const QDate day(2031, 3, 25);
        QList<QPair<QString, qint64>> newer, older;
        // s-11 to s-20 are scanned at 09:11 to 09:20. Since i is at least 11, arg(i) already gives
        // two digits.
        for (int i = 11; i <= 20; ++i)
            newer.append({QStringLiteral("s-%1").arg(i), ms(day, QTime(9, i))});
        // The older page needs a name for each event (no stored name, passes of their own), so
        // its load takes several round trips after its query.
        for (int i = 1; i <= 10; ++i)
            older.append(
                {QStringLiteral("s-%1").arg(i, 2, 10, QLatin1Char('0')), ms(day, QTime(9, i))});
        addEvents(newer);
        addEvents(older, {{"memberName", QVariant()}});
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        QCOMPARE(ids(screen), range("s-", 20, 11));

        screen->loadNextPage();
        // The older page is still fetching names here, so the new event's snapshot arrives while
        // that page is loading.
        QVERIFY(screen->isLoading());
        addEvents({{"s-new", ms(day, QTime(9, 30))}});
        QTRY_VERIFY_WITH_TIMEOUT(!screen->events().isEmpty() &&
                                     screen->events().first().id() == QLatin1String("s-new"),
                                 kEntryTimeout);
        settle(screen);
        // The list is the newest page again: the page loaded for the old list is not appended.
        QCOMPARE(ids(screen), QStringList{"s-new"} + range("s-", 20, 12));
        QVERIFY(screen->hasMore());
        screen->loadNextPage();
        settle(screen);
        // Pages load again from the new list: s-11 to s-02 come next, and s-01 comes last.
        QCOMPARE(ids(screen), QStringList{"s-new"} + range("s-", 20, 2));
        screen->loadNextPage();
        settle(screen);
        QCOMPARE(ids(screen), QStringList{"s-new"} + range("s-", 20, 1));
        QVERIFY(!screen->hasMore());
    }

    void namesAreReadOncePerPassAndTemplate()
    {
        const QDate day(2031, 4, 1);
        // Each pass stores its holder's name under a different field, "name" for one and
        // "fullName" for the other. Both fields must produce the name.
        const QString ivana = _d.desk.passWith("cache-member-1", {{"name", "Ivana Kovač"}});
        const QString marko = _d.desk.passWith("cache-member-2", {{"fullName", "Marko Marić"}});
        QVERIFY(!ivana.isEmpty() && !marko.isEmpty());
        // Eight events at 09:00 to 09:07: six on one pass and two on the other. isValid is false
        // for i = 0, 3 and 6, so invalid scans still get names.
        for (int i = 0; i < 8; ++i) {
            const QString pass = i < 6 ? ivana : marko;
            addEvents({{QStringLiteral("n-%1").arg(i), ms(day, QTime(9, i))}},
                      {{"passId", pass},
                       {"templateId", _d.desk.activeTemplate()},
                       {"memberId", i < 6 ? "cache-member-1" : "cache-member-2"},
                       {"memberName", QVariant()},
                       {"isValid", i % 3 != 0}});
        }
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        QCOMPARE(screen->events().size(), 8);
        QStringList names;
        for (const ScanEvent &event : screen->events())
            names << event.memberName().value_or("none");
        // Newest first: n-7 and n-6 belong to the second pass.
        QCOMPARE(names, (QStringList{"Marko Marić", "Marko Marić", "Ivana Kovač", "Ivana Kovač",
                                     "Ivana Kovač", "Ivana Kovač", "Ivana Kovač", "Ivana Kovač"}));
        // Two passes and one template, not two reads for each of eight events.
        QCOMPARE(screen->names().reads(), 3);
        _d.screenshot(QStringLiteral("entry-logs"));
        // Closed before opening the same day again in Croatian for a second screenshot.
        _d.close();
        screen = show(day, QStringLiteral("hr"));
        QVERIFY(screen);
        _d.screenshot(QStringLiteral("entry-logs-hr"));
    }

    void rowsOpenTheirMember()
    {
        const QDate day(2031, 4, 8);
        addEvents({{"o-member", ms(day, QTime(9, 0))}}, {{"memberId", "m-open"}});
        // o-nobody has neither a member id nor a member name.
        addEvents({{"o-nobody", ms(day, QTime(9, 5))}},
                  {{"memberId", QVariant()}, {"memberName", QVariant()}});
        EntryLogsScreen *screen = show(day);
        QVERIFY(screen);
        QCOMPARE(ids(screen), (QStringList{"o-nobody", "o-member"}));
        // Row 0 is the newest event, o-nobody. With no member id it stays on the page and shows an
        // error bar.
        screen->openRow(0);
        QCOMPARE(_d.router->location(), QStringLiteral("/entry-logs"));
        QTRY_COMPARE(_d.bars(), QStringList{"Error: Member ID not available for this entry log"});
        // A click anywhere on the row opens the member, pushed over the entry logs.
        QTest::mouseClick(screen->table()->row(1), Qt::LeftButton);
        QCOMPARE(_d.router->location(), QStringLiteral("/members/m-open"));
        // A history of two entries means the member page was pushed and did not replace the entry
        // logs.
        QCOMPARE(_d.router->historySize(), 2);
    }

    void emptyPeriod()
    {
        // No test writes events on this day, so the period is empty.
        EntryLogsScreen *screen = show(QDate(2031, 5, 6), QStringLiteral("hr"));
        QVERIFY(screen);
        QCOMPARE(screen->content(), EntryLogsScreen::Content::Empty);
        _d.screenshot(QStringLiteral("entry-logs-empty-hr"));
    }
};

int runEntryLogsTests(int argc, char **argv)
{
    TestEntryLogs test;
    // Returns the result of qExec, which is nonzero when any test fails.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entry_logs.moc"
