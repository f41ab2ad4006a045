// The employees list and one employee's work sessions against the seeded local backend: the
// list following a check-in made elsewhere, the exact count beside a total over every session
// (1,200), the pages of five and the button's texts, an open session's time, the load started
// last winning over a slow one, and a missing member. "Now" is a fixed clock in a month of its
// own for each employee.

#include "reporting_desk.h"

#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "screens/employees/employee_details_screen.h"
#include "screens/employees/employees_screen.h"
#include "services/employee_service.h"
#include "toolkit/button.h"
#include "toolkit/chip.h"
#include "toolkit/page_header.h"
#include "toolkit/row_table.h"
#include "utils/date_formatter.h"
#include "widgets/duration_picker.h"

using test_support::awaitTask;
using namespace std::chrono_literals;

namespace {

// Upper bound for each wait on the local backend in this class.
constexpr int kEmployeesTimeout = 30000;
const QDateTime kNow(QDate(2032, 6, 20), QTime(12, 0));

} // namespace

// Runs against the shared ReportingDesk, whose server and providers are started once in
// initTestCase. Each test then opens its own window through routes().
class TestEmployeesScreens : public QObject
{
    Q_OBJECT

    ReportingDesk &_d = ReportingDesk::instance();

    // An employee member of the owner with an employee pass; `name` none: no stored name.
    void addEmployee(const QString &id, const std::optional<QString> &name)
    {
        // The member belongs to the owner, and a name is stored only when given. The separate pass
        // with isEmployeePass "true" is what marks the member as an employee.
        QVariantMap member{{"userId", _d.desk.ownerUid()}, {"created", qint64(1900000000000)}};
        if (name)
            member.insert("name", *name);
        awaitTask(_d.desk.store()->doc("members/" + id).set(member));
        awaitTask(_d.desk.store()
                      ->doc("passes/pass-" + id)
                      .set(QVariantMap{{"userId", _d.desk.ownerUid()},
                                       {"memberId", id},
                                       {"customFields", QVariantMap{{"isEmployeePass", "true"}}}}));
    }
    // `count` closed sessions of `minutes` each, one a quarter hour apart back from `last`.
    void addSessions(const QString &memberId, int count, const QDateTime &last, int minutes = 30)
    {
        // Writes in batches of at most 400, with done counting across batches. For example, 1,200
        // sessions are three batches of 400, and 1,100 are 400, 400 and 300.
        for (int done = 0; done < count;) {
            platform::WriteBatch batch = _d.desk.store()->batch();
            for (int i = 0; i < 400 && done < count; ++i, ++done) {
                // Session number done starts done × 15 minutes before last. With the default of 30
                // minutes, consecutive sessions overlap.
                const qint64 login = last.toMSecsSinceEpoch() - qint64(done) * 15 * 60 * 1000;
                // Each session gets a new generated id, is already closed (isActive false), and
                // alternates allTasksCompleted starting with true.
                batch.set(_d.desk.store()->collection("employee_sessions").doc(),
                          {{"memberId", memberId},
                           {"loginTime", login},
                           {"logoutTime", login + qint64(minutes) * 60 * 1000},
                           {"isActive", false},
                           {"locationName", "Front desk"},
                           {"allTasksCompleted", done % 2 == 0}});
            }
            awaitTask(batch.commit());
        }
    }

    // Opens a new window directly at the employee's details route; language defaults to English.
    EmployeeDetailsScreen *details(const QString &id, const QString &language = "en")
    {
        _d.show(routes(), "/employees/" + id, language);
        return _d.page<EmployeeDetailsScreen>();
    }
    static std::vector<toolkit::Route> routes()
    {
        // The details page is a child route of /employees, so /employees/<id> resolves to it and
        // going back lands on the list.
        return {toolkit::Route::page(
            "/employees", [](const toolkit::RouteState &) { return new EmployeesScreen; },
            {toolkit::Route::page(":employeeId", [](const toolkit::RouteState &state) {
                return new EmployeeDetailsScreen(state.pathParameter("employeeId"));
            })})};
    }
    static bool loaded(const EmployeeDetailsScreen *screen)
    {
        return !screen->isEmployeeLoading() && !screen->isSessionsLoading();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_d.start(&why), qPrintable(why));
    }
    void init()
    {
        // Every test starts on the fixed kNow clock; cleanup restores the real clock with an empty
        // function.
        DateFormatter::setClock([] { return kNow; });
    }
    void cleanup()
    {
        _d.close();
        DateFormatter::setClock({});
    }

    void totalDurationTexts_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        // Below an hour only minutes are shown; from 60 minutes on, hours come first with the
        // remaining minutes, even 0.
        QTest::newRow("59 minutes") << qint64(59) << "59m";
        QTest::newRow("60 minutes") << qint64(60) << "1h 0m";
        QTest::newRow("26 hours 5 minutes") << qint64(26 * 60 + 5) << "26h 5m";
        QTest::newRow("nothing") << qint64(0) << "0m";
    }
    void totalDurationTexts()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(EmployeeDetailsScreen::formatTotalDuration(std::chrono::minutes(minutes)), text);
    }

    void theTotalCoversEverySession()
    {
        addEmployee("emp-1200", QStringLiteral("Tena Busy"));
        // 1,200 sessions back from 11:00 on 20 June: the earliest starts 1,199 × 15 min before, at
        // 23:15 on 7 June. All fall in June, and at 30 minutes each they total 36,000 min, which
        // is 600h.
        addSessions("emp-1200", 1200, kNow.addSecs(-3600));
        EmployeeDetailsScreen *screen = details("emp-1200");
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        QCOMPARE(screen->sessionCount(), 1200);
        // 1,200 half hours; the first thousand alone would be 500h.
        QCOMPARE(screen->durationChip()->text(), QStringLiteral("Total Duration: 600h 0m"));
        QCOMPARE(screen->countChip()->text(), QStringLiteral("Total Sessions: 1200"));
        // Only the first page of five is listed, while the count and total chips cover all 1,200
        // sessions.
        QCOMPARE(screen->sessions().size(), 5);
    }

    void pagesOfFive_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("buttons"); // the button's text before each further page
        // The button reads "shown of total". With exactly 5 sessions it still appears once; the
        // click adds nothing and hasMore then turns false.
        QTest::newRow("7 sessions") << 7 << QStringList{"Load More Sessions (5 of 7)"};
        QTest::newRow("exactly 5") << 5 << QStringList{"Load More Sessions (5 of 5)"};
        QTest::newRow("11 sessions")
            << 11 << QStringList{"Load More Sessions (5 of 11)", "Load More Sessions (10 of 11)"};
    }
    void pagesOfFive()
    {
        QFETCH(int, count);
        QFETCH(QStringList, buttons);
        const QString id = QStringLiteral("emp-pages-%1").arg(count);
        addEmployee(id, QStringLiteral("Pero Pages"));
        addSessions(id, count, kNow.addSecs(-7200));
        EmployeeDetailsScreen *screen = details(id);
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        for (const QString &text : buttons) {
            QVERIFY(screen->loadMoreButton()->isVisibleTo(screen));
            QCOMPARE(screen->loadMoreButton()->text(), text);
            // One screenshot, with the first page of five of eleven and the button visible.
            if (count == 11 && screen->sessions().size() == 5)
                _d.screenshot(QStringLiteral("employee-details-load-more"));
            const int shown = int(screen->sessions().size());
            QTest::mouseClick(screen->loadMoreButton(), Qt::LeftButton);
            // Waiting for at least the previous size (not more) allows for the 5-of-5 case, where
            // a click loads nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!screen->isSessionsLoading() &&
                                         screen->sessions().size() >= shown,
                                     kEmployeesTimeout);
        }
        QTRY_VERIFY(!screen->hasMore());
        QCOMPARE(int(screen->sessions().size()), count);
        QVERIFY(!screen->loadMoreButton()->isVisibleTo(screen));
        QCOMPARE(screen->table()->rowCount(), count);
    }

    // The open session starts 90 minutes before the real time, so the total reads 1h 30m measured
    // up to the load.
    void anOpenSessionCountsUntilTheLoad()
    {
        // On the real clock: the session's own duration in the table reads it too.
        DateFormatter::setClock({});
        addEmployee("emp-active", QStringLiteral("Ana Active"));
        const qint64 login = QDateTime::currentDateTime().addSecs(-90 * 60).toMSecsSinceEpoch();
        awaitTask(_d.desk.store()
                      ->collection("employee_sessions")
                      .doc()
                      .set({{"memberId", "emp-active"},
                            {"loginTime", login},
                            {"isActive", true},
                            {"locationName", "Front desk"}}));
        EmployeeDetailsScreen *screen = details("emp-active");
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        QCOMPARE(screen->durationChip()->text(), QStringLiteral("Total Duration: 1h 30m"));
        QCOMPARE(screen->sessions().size(), 1);
        // The open session has no logoutTime and is still listed as one row.
        QVERIFY(!screen->sessions().first().logoutTime());
        QVERIFY(!screen->loadMoreButton()->isVisibleTo(screen));
        _d.screenshot(QStringLiteral("employee-details-active"));
    }

    void theLoadStartedLastWins()
    {
        // Many sessions this month (a slow load), two in the previous month (a quick one).
        addEmployee("emp-switch", QStringLiteral("Sanja Switch"));
        // 1,100 sessions in June make the current month slow to load. Two one-hour sessions on 10
        // May (9:00 and 8:45) make previous month quick, at 2h in total.
        addSessions("emp-switch", 1100, kNow.addSecs(-3600));
        addSessions("emp-switch", 2, QDateTime(QDate(2032, 5, 10), QTime(9, 0)), 60);
        EmployeeDetailsScreen *screen = details("emp-switch");
        QVERIFY(screen);
        // Checked right after opening, so the period switch below starts a second load while the
        // first is still running.
        QVERIFY(screen->isSessionsLoading());
        screen->picker()->choosePeriod(DurationPeriod::previousMonth);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        // Wait for the slow first load to end too: it must change nothing.
        QTest::qWait(3000);
        // Only the previous month's figures remain after the slow load ends, and the picker keeps
        // previousMonth.
        QCOMPARE(screen->sessionCount(), 2);
        QCOMPARE(screen->sessions().size(), 2);
        QCOMPARE(screen->durationChip()->text(), QStringLiteral("Total Duration: 2h 0m"));
        QCOMPARE(screen->selectedDuration().period(), DurationPeriod::previousMonth);
    }

    void loadMoreKeepsTheRangeOfTheLoad()
    {
        addEmployee("emp-midnight", QStringLiteral("Mia Midnight"));
        // Seven sessions on 19 June; "today" then turns into 20 June before Load More.
        addSessions("emp-midnight", 7, QDateTime(QDate(2032, 6, 19), QTime(20, 0)));
        DateFormatter::setClock([] { return QDateTime(QDate(2032, 6, 19), QTime(23, 59)); });
        EmployeeDetailsScreen *screen = details("emp-midnight");
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        screen->picker()->choosePeriod(DurationPeriod::currentWeek);
        // The week from Monday 14 June holds all seven sessions, and five of them form the first
        // page.
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen) && screen->sessionCount() == 7, kEmployeesTimeout);
        // 21 June 2032 is a Monday: the week computed now would start after every session.
        DateFormatter::setClock([] { return QDateTime(QDate(2032, 6, 21), QTime(0, 1)); });
        // Load More must reuse the week range of the earlier load; with the clock on Monday 21
        // June, a new current week would match none of the sessions.
        screen->loadMoreSessions();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSessionsLoading(), kEmployeesTimeout);
        QCOMPARE(screen->sessions().size(), 7);
    }

    void aMissingMemberOrName()
    {
        // No member document exists for this id, so loading fails with an info bar and the header
        // keeps "Loading...".
        EmployeeDetailsScreen *screen = details("emp-nobody");
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isEmployeeLoading(), kEmployeesTimeout);
        QTRY_COMPARE(_d.bars(), QStringList{"Error: Failed to load employee: Exception: Employee "
                                            "member not found"});
        QCOMPARE(screen->header()->title(), QStringLiteral("Loading..."));

        addEmployee("emp-noname", std::nullopt);
        addSessions("emp-noname", 3, kNow.addSecs(-3600));
        // A member without a stored name, shown in Croatian, gets the header's fallback title
        // instead of a name.
        screen = details("emp-noname", QStringLiteral("hr"));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(screen), kEmployeesTimeout);
        QCOMPARE(screen->header()->title(), QStringLiteral("Nepoznat zaposlenik"));
        _d.screenshot(QStringLiteral("employee-details-hr"));
    }

    void theListFollowsACheckInElsewhere()
    {
        addEmployee("emp-list", QStringLiteral("Luka Listed"));
        _d.show(routes(), "/employees");
        auto *screen = _d.page<EmployeesScreen>();
        QVERIFY(screen);
        // Searches the screen's current list on each call, so repeated calls see rows that change
        // after live updates.
        auto rowOf = [screen]() -> std::optional<EmployeeRow> {
            for (const EmployeeRow &row : screen->employees())
                if (row.id == QLatin1String("emp-list"))
                    return row;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf().has_value(), kEmployeesTimeout);
        QVERIFY(!rowOf()->hasActiveSession);
        QCOMPARE(screen->content(), EmployeesScreen::Content::Table);

        // Another desk checks the employee in: only employee_sessions changes.
        awaitTask(_d.desk.store()
                      ->collection("employee_sessions")
                      .doc()
                      .set({{"memberId", "emp-list"},
                            {"loginTime", kNow.toMSecsSinceEpoch()},
                            {"isActive", true},
                            {"locationId", "loc-x"},
                            {"locationName", "Back door"}}));
        // Only an employee_sessions document was written, yet the row must show the active session
        // and its location name.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf()->hasActiveSession, kEmployeesTimeout);
        QCOMPARE(rowOf()->currentLocationName, std::optional<QString>("Back door"));
        _d.screenshot(QStringLiteral("employees"));

        // A row goes to the employee's page.
        const int index = int(screen->employees().indexOf(*rowOf()));
        QTest::mouseClick(screen->table()->row(index), Qt::LeftButton);
        QCOMPARE(_d.router->location(), QStringLiteral("/employees/emp-list"));
        auto *page = _d.page<EmployeeDetailsScreen>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isEmployeeLoading(), kEmployeesTimeout);
        QCOMPARE(page->header()->title(), QStringLiteral("Luka Listed"));
        // The header's back signal returns the router to the parent /employees route.
        Q_EMIT page->header()->backClicked();
        QCOMPARE(_d.router->location(), QStringLiteral("/employees"));
    }
};

// Entry point registered under "TestEmployeesScreens" in the reporting suite's main, which may run
// it alongside the other classes in one process.
int runEmployeesScreensTests(int argc, char **argv)
{
    TestEmployeesScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_employees_screens.moc"
