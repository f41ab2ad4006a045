// Employee sessions against the seeded local backend: pages by cursor across an inclusive range,
// the count and its fallbacks, the open-session look-ups that never fail, and the check-in and
// check-out batches with their one time stamp and the desk's location. "Now" is a fixed clock.

#include "account_backend.h"
#include "models/app_exception.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/write_batch.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "services/employee_service.h"

#include <QTest>

#include <memory>

using test_support::awaitTask;

namespace {

// The fixed "now" that service() hands to every EmployeeService, so each time stamp the service
// writes can be compared with this one value.
const QDateTime kNow(QDate(2025, 9, 1), QTime(7, 45));
// One hour in milliseconds (3,600,000), the unit all login, logout and update times are stored in.
const qint64 kHour = 3600 * 1000;
// Login times of the paged member's sessions: one an hour from here.
const QDateTime kFirstLogin(QDate(2025, 8, 1), QTime(6, 0));

// Flattens sessions to their login times in milliseconds, so pages can be joined and compared with
// the expected list as plain numbers.
QList<qint64> loginTimes(const QList<EmployeeSession> &sessions)
{
    QList<qint64> out;
    for (const EmployeeSession &session : sessions)
        out.append(session.loginTime().toMSecsSinceEpoch());
    return out;
}

} // namespace

// One backend serves every slot: initTestCase seeds the paged member's sessions once, and each
// test that writes sessions uses a fresh member from newMemberId, so its writes never reach
// another test's counts or pages.
class TestEmployeeService : public QObject
{
    Q_OBJECT

    AccountBackend _backend;
    // Counts members made so far; it keeps the ids from newMemberId distinct across test functions
    // and their data rows.
    int _members = 0;

    // A new service per call, with a clock that always returns kNow and the shared preferences
    // store, so values a test writes to the preferences reach the service's check-in.
    EmployeeService service() const
    {
        return EmployeeService(StoreAccess(_backend.store(), _backend.auth(), [] { return kNow; }),
                               &platform::PreferencesStore::instance());
    }
    // A new member of the demo account, whose sessions the signed-in login may then write.
    QString newMemberId()
    {
        // Pre-increment, so the first id ends in 1 and no two calls in one run share an id.
        const QString id = QStringLiteral("session_member_%1").arg(++_members);
        _backend.addOwnersMember(id);
        return id;
    }

    // Writes sessions of `memberId`: open ones and closed ones, as another desk would have.
    QStringList addSessions(const QString &memberId, int open, int closed = 0)
    {
        // Paths in write order: index i below `open` marks an open session, which the check-in and
        // check-out tests rely on.
        QStringList ids;
        platform::WriteBatch batch = _backend.store()->batch();
        for (int i = 0; i < open + closed; ++i) {
            // Session i logs in (i + 1) hours before kNow: i = 0 one hour before, i = 2 three
            // hours before, so the open ones (the lowest indices) are the newest.
            const qint64 login = kNow.toMSecsSinceEpoch() - (i + 1) * kHour;
            QVariantMap session{
                {"memberId", memberId}, {"loginTime", login},          {"isActive", i < open},
                {"locationId", "l1"},   {"locationName", "Somewhere"}, {"created", login},
                {"updated", login}};
            // Closed sessions end half an hour after their login, so each is still earlier than
            // kNow.
            if (i >= open)
                session["logoutTime"] = login + kHour / 2;
            const platform::DocumentReference doc =
                _backend.store()->collection("employee_sessions").doc();
            batch.set(doc, session);
            // The document's path, not its id, so it can be matched against
            // DocumentSnapshot::path() later.
            ids.append(doc.path());
        }
        // All sessions land in one commit, so a test never sees half of them.
        awaitTask(batch.commit());
        return ids;
    }
    // Reads the member's sessions straight from the store, not through the service, so the checks
    // see what was actually written.
    QList<platform::DocumentSnapshot> sessionsOf(const QString &memberId)
    {
        return awaitTask(_backend.store()
                             ->collection("employee_sessions")
                             .whereEqualTo("memberId", memberId)
                             .get())
            .docs;
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pagesByCursor_data();
    void pagesByCursor();
    void pageFailure();
    void countByAggregation();
    void countFallbacks_data();
    void countFallbacks();
    void openSessionLookups();
    void checkInClosesEveryOpenSession();
    void aFailedCommitWritesNothing_data();
    void aFailedCommitWritesNothing();
    void checkInLocation_data();
    void checkInLocation();
    void checkOut_data();
    void checkOut();
};

// Runs once: signs in as the owner only to seed the sessions, then signs out; init signs in again
// before each test.
void TestEmployeeService::initTestCase()
{
    QString why;
    QVERIFY2(_backend.start(&why), qPrintable(why));
    _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
    for (const char *member : {"paged_member", "someone_else"})
        _backend.addOwnersMember(QString::fromLatin1(member));
    // The paged member: 13 sessions an hour apart, written out of order.
    platform::WriteBatch batch = _backend.store()->batch();
    // Hours 0 to 12, each once, in scrambled write order, so the newest-first order the tests
    // expect can only come from the service's query, not from insertion order.
    for (int i : {7, 0, 12, 3, 9, 1, 11, 5, 2, 10, 4, 8, 6}) {
        // Hour i logs in i hours after kFirstLogin: i = 12 is the newest session, i = 0 the
        // oldest.
        const qint64 login = kFirstLogin.addMSecs(i * kHour).toMSecsSinceEpoch();
        batch.set(_backend.store()->collection("employee_sessions").doc(),
                  {{"memberId", "paged_member"},
                   {"loginTime", login},
                   {"logoutTime", login + kHour / 2},
                   {"isActive", false}});
    }
    // Another member's session at the paged member's hour 0: it must never appear in that member's
    // pages or counts.
    batch.set(_backend.store()->collection("employee_sessions").doc(),
              {{"memberId", "someone_else"},
               {"loginTime", kFirstLogin.toMSecsSinceEpoch()},
               {"isActive", false}});
    awaitTask(batch.commit());
    _backend.signOut();
}

void TestEmployeeService::init()
{
    // Cleared before every test, so a location one test stored cannot reach another test's
    // check-in.
    AccountBackend::clearPreferences();
    _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
}

void TestEmployeeService::cleanup()
{
    _backend.signOut();
}

void TestEmployeeService::pagesByCursor_data()
{
    // Both bounds are hours counted from kFirstLogin, as in initTestCase.
    QTest::addColumn<int>("from"); // first hour in range, -1: no start
    QTest::addColumn<int>("to");   // last hour in range, -1: no end
    QTest::addColumn<QList<int>>("pageSizes");

    // Hours 1 to 11 inclusive make 11 sessions: pages of 5, 5 and 1, which also shows both bounds
    // are kept.
    QTest::newRow("inclusive bounds, last page short") << 1 << 11 << QList<int>{5, 5, 1};
    // Hours 2 to 11 make exactly 10: the second page is full and so reports hasMore, and the third
    // read returns nothing.
    QTest::newRow("exactly two pages: the third is empty") << 2 << 11 << QList<int>{5, 5, 0};
    // All 13 sessions: 5, 5 and 3.
    QTest::newRow("no bounds") << -1 << -1 << QList<int>{5, 5, 3};
    // Hours 10, 11 and 12: one short page.
    QTest::newRow("only a start") << 10 << -1 << QList<int>{3};
    // Hours 0 to 4 fill one page exactly, so one more read is needed and comes back empty.
    QTest::newRow("only an end") << -1 << 4 << QList<int>{5, 0};
    // Equal bounds still match the one session at that instant.
    QTest::newRow("one instant") << 6 << 6 << QList<int>{1};
}

// Every session of the range exactly once, newest first; "hasMore" whenever a page is full, and
// the page after a full last one empty without a last document.
void TestEmployeeService::pagesByCursor()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, pageSizes);
    // Hour i after kFirstLogin, matching the login times seeded in initTestCase.
    const auto hour = [](int i) { return kFirstLogin.addMSecs(i * kHour); };
    std::optional<QDateTime> start, end;
    if (from >= 0)
        start = hour(from);
    if (to >= 0)
        end = hour(to);
    QList<qint64> expected;
    // Newest first: from `to` (or 12) down to `from` (or 0); the first row gives hours 11, 10,
    // ..., 1.
    for (int i = to >= 0 ? to : 12; i >= (from >= 0 ? from : 0); --i)
        expected.append(hour(i).toMSecsSinceEpoch());

    QList<qint64> seen;
    std::optional<platform::DocumentSnapshot> cursor;
    // Each page starts after the previous page's last document; the first read has no cursor.
    for (int page = 0; page < pageSizes.size(); ++page) {
        const EmployeeSessionsPage result =
            awaitTask(service().getEmployeeSessions("paged_member", start, end, 5, cursor));
        QCOMPARE(result.sessions.size(), pageSizes[page]);
        // hasMore is checked to be true whenever the page is full, even when nothing follows, as
        // in the second row's second page.
        QCOMPARE(result.hasMore, pageSizes[page] == 5);
        // An empty page carries no last document, so a caller cannot page on past the end.
        QCOMPARE(result.lastDocument.has_value(), pageSizes[page] > 0);
        if (result.lastDocument)
            QCOMPARE(result.lastDocument->get("loginTime").toLongLong(),
                     result.sessions.last().loginTime().toMSecsSinceEpoch());
        seen += loginTimes(result.sessions);
        // The next read continues from this page's last document.
        cursor = result.lastDocument;
    }
    // The joined pages equal the range exactly, so no session is skipped or repeated across page
    // borders.
    QCOMPARE(seen, expected);
    // The count over the same range agrees with what paging returned.
    QCOMPARE(awaitTask(service().getEmployeeSessionsCount("paged_member", start, end)),
             qint64(expected.size()));
}

void TestEmployeeService::pageFailure()
{
    LogCapture log;
    // Both a zero and a negative page size are refused before any query.
    for (int size : {0, -5}) {
        try {
            awaitTask(service().getEmployeeSessions("paged_member", {}, {}, size));
            QFAIL("a page of no sessions was read");
        } catch (const AppException &error) {
            // The service wraps the inner exception's text, which ends in the refused size.
            QCOMPARE(error.message(), "Failed to get employee sessions: Exception: The page size "
                                      "must be 1 or more, not " +
                                          QString::number(size));
        }
    }
    // Arms one failing query on the collection; the next session query fails as unavailable.
    QVERIFY(_backend.failQueries("employee_sessions", 1));
    try {
        awaitTask(service().getEmployeeSessions("paged_member", {}, {}, 5));
        QFAIL("the failed query gave a page");
    } catch (const AppException &error) {
        QVERIFY2(
            error.message().startsWith("Failed to get employee sessions: [firestore/unavailable] "),
            qPrintable(error.message()));
    }
    QVERIFY(log.contains("EmployeeService: Getting sessions for member: paged_member"));
    // A missing bound is logged as "null".
    QVERIFY(log.contains("Date range: null to null"));
    QVERIFY(log.contains("EmployeeService: Error fetching sessions: [firestore/unavailable] "));
}

void TestEmployeeService::countByAggregation()
{
    LogCapture log;
    // From hour 3 with no end: hours 3 to 12, so 10 sessions.
    const QDateTime start = kFirstLogin.addMSecs(3 * kHour);
    QCOMPARE(awaitTask(service().getEmployeeSessionsCount("paged_member", start, std::nullopt)),
             qint64(10));
    QVERIFY(log.contains("EmployeeService: Getting sessions count for member: paged_member"));
    QVERIFY(log.contains("Date range: " + start.toString(Qt::ISODateWithMs) + " to null"));
    QVERIFY(log.contains("EmployeeService: Found 10 sessions"));
    // A member with no sessions counts 0 rather than failing.
    QCOMPARE(awaitTask(service().getEmployeeSessionsCount("nobody", {}, {})), qint64(0));
}

void TestEmployeeService::countFallbacks_data()
{
    QTest::addColumn<bool>("readingFails");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("logLine");
    // The count query fails, and counting the read sessions still gives the 10 of hours 3 to 12.
    QTest::newRow("the aggregation fails: counted by reading")
        << false << qint64(10)
        << "EmployeeService: Error getting sessions count: [firestore/unavailable]";
    // The reading fails too: the count is 0, not an exception.
    QTest::newRow("reading fails too: 0")
        << true << qint64(0)
        << "EmployeeService: Fallback count also failed: [firestore/unavailable]";
}

void TestEmployeeService::countFallbacks()
{
    QFETCH(bool, readingFails);
    QFETCH(qint64, count);
    QFETCH(QString, logLine);
    // One aggregation failure armed; with readingFails, the fallback read is armed to fail once as
    // well.
    QVERIFY(_backend.failAggregations("employee_sessions", 1));
    if (readingFails)
        QVERIFY(_backend.failQueries("employee_sessions", 1));
    LogCapture log;
    const QDateTime start = kFirstLogin.addMSecs(3 * kHour);
    QCOMPARE(awaitTask(service().getEmployeeSessionsCount("paged_member", start, std::nullopt)),
             count);
    QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    // The "Found" line is not written when the count came from a fallback.
    QVERIFY(!log.contains("EmployeeService: Found "));
    // Each armed failure was used up by exactly this count.
    QCOMPARE(awaitTask(service().getEmployeeSessionsCount("paged_member", start, std::nullopt)),
             qint64(10));
}

void TestEmployeeService::openSessionLookups()
{
    // One open and two closed sessions.
    const QString open = newMemberId();
    addSessions(open, 1, 2);
    // Only closed sessions: both look-ups must report nothing open.
    const QString closed = newMemberId();
    addSessions(closed, 0, 2);

    const std::optional<EmployeeSession> session =
        awaitTask(service().getActiveMemberEmployeeSession(open));
    QVERIFY(session);
    QVERIFY(session->isActive());
    QCOMPARE(session->locationName(), QString("Somewhere"));
    QVERIFY(awaitTask(service().hasMemberActiveEmployeeSession(open)));
    QCOMPARE(awaitTask(service().getActiveMemberEmployeeSession(closed)), std::nullopt);
    QVERIFY(!awaitTask(service().hasMemberActiveEmployeeSession(closed)));

    LogCapture log;
    // Two failures armed, one for each look-up below: each swallows it, logs it and answers as if
    // nothing were open.
    QVERIFY(_backend.failQueries("employee_sessions", 2));
    QCOMPARE(awaitTask(service().getActiveMemberEmployeeSession(open)), std::nullopt);
    QVERIFY(!awaitTask(service().hasMemberActiveEmployeeSession(open)));
    QVERIFY(log.contains("EmployeeService: Error getting active session: [firestore/unavailable]"));
    QVERIFY(
        log.contains("EmployeeService: Error checking active session: [firestore/unavailable]"));
}

// Two sessions still open: both closed and one opened, all at the one "now".
void TestEmployeeService::checkInClosesEveryOpenSession()
{
    const QString member = newMemberId();
    // Sessions 0 and 1 are open and session 2 is closed.
    const QStringList before = addSessions(member, 2, 1);
    // With no provider passed, the check-in takes the location from these preferences.
    awaitTask(platform::PreferencesStore::instance().setString("currentLocationId", "desk-1"));
    awaitTask(platform::PreferencesStore::instance().setString("currentLocationName", "Front"));
    LogCapture log;
    awaitTask(service().recordMemberEmployeeCheckin(nullptr, member));
    QVERIFY(
        log.contains("EmployeeService: Member employee check-in recorded for member: " + member));

    const qint64 now = kNow.toMSecsSinceEpoch();
    const QList<platform::DocumentSnapshot> after = sessionsOf(member);
    // Three existing sessions plus the one check-in opened.
    QCOMPARE(after.size(), 4);
    int opened = 0;
    for (const platform::DocumentSnapshot &session : after) {
        const QVariantMap data = session.data();
        // A path not written by addSessions is the new session.
        if (!before.contains(session.path())) {
            ++opened;
            // The whole map is compared, so the new session has no logoutTime and no fields beyond
            // these.
            QCOMPARE(data, (QVariantMap{{"memberId", member},
                                        {"loginTime", now},
                                        {"isActive", true},
                                        {"locationId", "desk-1"},
                                        {"locationName", "Front"},
                                        {"created", now},
                                        {"updated", now}}));
        } else if (before.indexOf(session.path()) < 2) {
            // Both open sessions are closed at the same kNow that the new one logs in at.
            QCOMPARE(data.value("isActive"), QVariant(false));
            QCOMPARE(data.value("logoutTime").toLongLong(), now);
            QCOMPARE(data.value("updated").toLongLong(), now);
        } else {
            // The closed session's update time is its login, hours before kNow.
            QVERIFY(data.value("updated").toLongLong() < now); // the closed one is untouched
        }
    }
    // Exactly one session is opened, however many were closed.
    QCOMPARE(opened, 1);
}

void TestEmployeeService::aFailedCommitWritesNothing_data()
{
    QTest::addColumn<bool>("checkIn");
    QTest::newRow("check-in") << true;
    QTest::newRow("check-out") << false;
}

// The store's failure reaches the caller unchanged, and the open sessions stay as they were.
void TestEmployeeService::aFailedCommitWritesNothing()
{
    QFETCH(bool, checkIn);
    const QString member = newMemberId();
    // Two open sessions for either the check-in or the check-out to close.
    addSessions(member, 2);
    const QList<platform::DocumentSnapshot> before = sessionsOf(member);
    // One commit on the collection is armed to fail.
    QVERIFY(_backend.failCommits("employee_sessions", 1));
    LogCapture log;
    try {
        if (checkIn)
            awaitTask(service().recordMemberEmployeeCheckin(nullptr, member));
        else
            awaitTask(service().recordMemberEmployeeCheckout(member, true));
        QFAIL("the failed commit was reported as done");
    } catch (const platform::BackendException &error) {
        // The store's BackendException reaches the caller itself, not wrapped in an AppException.
        QCOMPARE(error.status(), QString("UNAVAILABLE"));
    }
    // No success line is logged for a failed commit.
    QVERIFY(!log.contains("recorded for"));
    const QList<platform::DocumentSnapshot> after = sessionsOf(member);
    QCOMPARE(after.size(), 2);
    // Compared by index with the reading made before the failed commit.
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].data(), before[i].data());
}

void TestEmployeeService::checkInLocation_data()
{
    QTest::addColumn<QVariantMap>("preferences");
    QTest::addColumn<QString>("provider"); // "none", "empty", "loaded"
    QTest::addColumn<QString>("locationId");
    QTest::addColumn<QString>("locationName");
    QTest::addColumn<QString>("logLine");

    // "main-studio" stands for the id of the account's location of that name.
    const QVariantMap desk{{"currentLocationId", "main-studio"}, {"currentLocationName", "Annex"}};
    // A location the loaded provider knows is taken as given, with the preferences' name "Annex"
    // rather than the provider's "Main studio".
    QTest::newRow("the desk's location") << desk << "loaded"
                                         << "main-studio"
                                         << "Annex"
                                         << "";
    // A location the loaded account does not have was chosen while another account was signed
    // in: the newest of this account's stands in for it.
    QTest::newRow("another account's location: the newest location")
        << QVariantMap{{"currentLocationId", "desk-7"}, {"currentLocationName", "Annex"}}
        << "loaded"
        << "riverside"
        << "Riverside"
        << "";
    // With no provider, the stored id is used as it stands and a missing name becomes "Unknown
    // Location".
    QTest::newRow("the desk's location without a name")
        << QVariantMap{{"currentLocationId", "desk-7"}} << "none"
        << "desk-7"
        << "Unknown Location"
        << "";
    // An empty id is treated like an unknown one: the first location in the provider's list is
    // used.
    QTest::newRow("an empty id: the newest location")
        << QVariantMap{{"currentLocationId", ""}, {"currentLocationName", "Annex"}} << "loaded"
        << "riverside"
        << "Riverside"
        << "";
    // A provider that was never loaded has no locations, so the id falls back to "unknown".
    QTest::newRow("no locations at all") << QVariantMap{} << "empty"
                                         << "unknown"
                                         << "Unknown Location"
                                         << "";
    // With no provider and no preferences, the fallback is logged.
    QTest::newRow("no provider") << QVariantMap{} << "none"
                                 << "unknown"
                                 << "Unknown Location"
                                 << "EmployeeService: Could not get location from provider: ";
}

void TestEmployeeService::checkInLocation()
{
    QFETCH(QVariantMap, preferences);
    QFETCH(QString, provider);
    QFETCH(QString, locationId);
    QFETCH(QString, locationName);
    QFETCH(QString, logLine);
    // Providers are made fresh for each row; "none" and "empty" never load them.
    UserDataProvider userData(_backend.auth(), _backend.store());
    LocationsProvider locations(_backend.store(), &platform::PreferencesStore::instance());
    if (provider == "loaded") {
        auto loading = userData.loadUserData();
        locations.initialize(&userData);
        awaitTask(std::move(loading));
        // Waits up to 20 seconds for the account's two locations to arrive and loading to finish.
        QTRY_VERIFY_WITH_TIMEOUT(locations.locations().size() == 2 && !locations.isLoading(),
                                 20000);
        // The "riverside" placeholder becomes the real id of the first location in the list.
        if (locationId == "riverside")
            locationId = locations.locations().first().id();
        // The first location in the list is Riverside and the last is Main studio, as the rows
        // assume.
        QCOMPARE(locations.locations().first().name(), QString("Riverside"));
        QCOMPARE(locations.locations().last().name(), QString("Main studio"));
        const QString mainStudio = locations.locations().last().id();
        // The "main-studio" placeholder, in both the expected id and the preference, becomes that
        // location's real id.
        if (locationId == "main-studio")
            locationId = mainStudio;
        if (preferences.value("currentLocationId") == "main-studio")
            preferences["currentLocationId"] = mainStudio;
    }
    // Written once the provider has settled: it clears a current location it does not know.
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        awaitTask(
            platform::PreferencesStore::instance().setString(it.key(), it.value().toString()));
    const QString member = newMemberId();
    LogCapture log;
    awaitTask(
        service().recordMemberEmployeeCheckin(provider == "none" ? nullptr : &locations, member));
    const QList<platform::DocumentSnapshot> sessions = sessionsOf(member);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].get("locationId").toString(), locationId);
    QCOMPARE(sessions[0].get("locationName").toString(), locationName);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
}

void TestEmployeeService::checkOut_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<QVariant>("allTasksCompleted");
    QTest::addColumn<QString>("logFlag");
    // With nothing open, check-out still logs success; a missing flag is logged as "null".
    QTest::newRow("nothing open") << 0 << QVariant() << "null";
    QTest::newRow("two open, tasks done") << 2 << QVariant(true) << "true";
    QTest::newRow("one open, tasks not done") << 1 << QVariant(false) << "false";
    QTest::newRow("one open, no flag") << 1 << QVariant() << "null";
}

void TestEmployeeService::checkOut()
{
    QFETCH(int, open);
    QFETCH(QVariant, allTasksCompleted);
    QFETCH(QString, logFlag);
    const QString member = newMemberId();
    // The first `open` paths are the open sessions, followed by one closed session.
    const QStringList written = addSessions(member, open, 1);
    const QList<platform::DocumentSnapshot> before = sessionsOf(member);
    std::optional<bool> flag;
    // An invalid QVariant in the row means no flag is given at all.
    if (allTasksCompleted.isValid())
        flag = allTasksCompleted.toBool();

    LogCapture log;
    awaitTask(service().recordMemberEmployeeCheckout(member, flag));
    QVERIFY(log.contains("EmployeeService: Member employee check-out recorded for: " + member +
                         " with tasks completed: " + logFlag));
    const qint64 now = kNow.toMSecsSinceEpoch();
    const QList<platform::DocumentSnapshot> after = sessionsOf(member);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        // A session's position in write order tells whether it was open before check-out.
        const bool wasOpen = written.indexOf(after[i].path()) < open;
        if (!wasOpen) {
            QCOMPARE(after[i].data(), before[i].data()); // nothing written
            // An unchanged update time shows the closed session was not written at all.
            QCOMPARE(after[i].updateTime(), before[i].updateTime());
            continue;
        }
        QVariantMap expected = before[i].data();
        expected["isActive"] = false;
        // Every open session is closed at kNow.
        expected["logoutTime"] = now;
        expected["updated"] = now;
        // allTasksCompleted is added only when a flag was given; otherwise the map gains no such
        // field.
        if (flag)
            expected["allTasksCompleted"] = *flag;
        QCOMPARE(after[i].data(), expected);
    }
}

QTEST_MAIN(TestEmployeeService)
#include "tst_employee_service.moc"
