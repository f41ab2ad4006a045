// Not a test: the entry logs over 20,000 scans of one account (and 5,000 of another) spread
// over a year, and the employees list of an account with 2,000 members and 10 employees, through
// the screens, the app-side store and the local server. Prints p50/p95 of the first page (the
// live query's first answer, enriched) and of "Load More" per period, the name reads per page,
// and the time to the employees' rows. Run by hand: build/benchmarks/bench_reporting
#include "account_backend.h"
#include "backend/write.h"
#include "l10n/localization_provider.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"

#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "screens/employees/employees_screen.h"
#include "screens/entry_logs/entry_logs_screen.h"
#include "utils/date_formatter.h"
#include "widgets/duration_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using test_support::awaitTask;

namespace {

// Twenty thousand scans of the owner's account spread evenly over 365 days; this count also sets
// the spacing between scans in seedEvents.
constexpr int kEvents = 20000;
constexpr int kOtherEvents = 5000;
constexpr int kRuns = 20;
// The benchmark's fixed "now". It is installed as DateFormatter's clock, so today, yesterday, last
// 30 days and current month resolve against it rather than the machine's date.
const QDateTime kNow(QDate(2033, 7, 1), QTime(18, 0));

struct Stats
{
    double p50 = 0;
    double p95 = 0;
};

// Nearest-rank percentiles on a sorted copy: the index is int(q * size), capped at the last
// element. With kRuns = 20 values, p50 is element 10 (the 11th smallest) and p95 is element 19
// (the largest). With a single value, both are that value.
Stats stats(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.at(std::min<int>(ms.size() - 1, int(q * ms.size()))); };
    return {at(0.5), at(0.95)};
}

// Written by the backend kit directly: the seed is not what is measured.
void commitAll(backend::FirestoreClient *store, QList<backend::Write> &writes, bool force)
{
    // Commits once 400 writes are queued, or on force when any are pending. A forced call with
    // nothing queued does nothing, and the list is emptied after each commit.
    if (writes.size() >= 400 || (force && !writes.isEmpty())) {
        awaitTask(store->commit(writes));
        writes.clear();
    }
}

// Each account's events are written by a login of its own, as the store's rules require.
void seedEvents(backend::FirestoreClient *store, const QString &owner,
                backend::FirestoreClient *otherStore, const QString &other)
{
    // The newest scan is one minute before kNow, and each later index lies one step further back.
    const qint64 last = kNow.toMSecsSinceEpoch() - 60 * 1000;
    // 365 days in ms divided by 20,000 gives 1,576,800 ms (about 26 minutes), so the owner's scans
    // cover the whole year. The other account reuses the step for n up to 4,999, about three
    // months back.
    const qint64 step = qint64(365) * 24 * 3600 * 1000 / kEvents;
    QList<backend::Write> writes;
    for (int i = 0; i < kEvents + kOtherEvents; ++i) {
        const bool own = i < kEvents;
        const int n = own ? i : i - kEvents;
        // The owner's pending writes are flushed before switching clients, so no commit mixes the
        // two accounts' documents.
        if (i == kEvents) {
            commitAll(store, writes, true);
            store = otherStore;
        }
        // n % 50 cycles through 50 passes and members. Every seventh scan (n % 7 == 0) is stored
        // as invalid.
        QVariantMap data{{"userId", own ? owner : other},
                         {"passId", QStringLiteral("bench_pass_%1").arg(n % 50)},
                         {"templateId", QStringLiteral("bench_template")},
                         {"memberId", QStringLiteral("bench_member_%1").arg(n % 50)},
                         {"isValid", n % 7 != 0},
                         {"redemptionValue", QStringLiteral("r%1").arg(n)},
                         {"scanTime", last - qint64(n) * step},
                         {"scanMode", "desktop"}};
        // Scans with n divisible by 3 (0, 3, 6, …) are stored without memberName.
        if (n % 3 != 0)
            data.insert("memberName", QStringLiteral("Member %1").arg(n % 50));
        // The document id uses i rather than n, so the other account's scans (bench_20000 to
        // bench_24999) never overwrite the owner's.
        writes.append(backend::Write::set(QStringLiteral("scan_events/bench_%1").arg(i), data));
        commitAll(store, writes, false);
    }
    commitAll(store, writes, true);
}

void seedMembers(backend::FirestoreClient *store, const QString &owner)
{
    QList<backend::Write> writes;
    for (int i = 0; i < 2000; ++i) {
        const QString id = QStringLiteral("bench_m_%1").arg(i);
        writes.append(
            backend::Write::set("members/" + id, {{"userId", owner}, {"name", "Bench " + id}}));
        // i % 200 == 0 gives ten members (0, 200, …, 1800) an employee pass. These are the ten
        // employees reported at the end.
        if (i % 200 == 0)
            writes.append(
                backend::Write::set("passes/bench_p_" + id,
                                    {{"userId", owner},
                                     {"memberId", id},
                                     {"customFields", QVariantMap{{"isEmployeePass", "true"}}}}));
        commitAll(store, writes, false);
    }
    commitAll(store, writes, true);
}

// A window showing `location` of a router over `routes`.
struct Window
{
    std::unique_ptr<QWidget> widget;
    // The router is a child of widget and is destroyed with it, so it is only a non-owning
    // pointer.
    toolkit::Router *router = nullptr;

    void show(LocalizationProvider *localization, std::vector<toolkit::Route> routes,
              const QString &location)
    {
        // Cleared before the old widget (and the router it owns) is destroyed by the reassignment.
        router = nullptr;
        widget = std::make_unique<QWidget>();
        widget->resize(1100, 800);
        localization->setLocale(localization->locale());
        router = new toolkit::Router(std::move(routes), location, widget.get());
        (new QVBoxLayout(widget.get()))->addWidget(router->view());
        widget->show();
    }
    // Null when the router's current page is not a Screen.
    template <typename Screen> Screen *page() const
    {
        return qobject_cast<Screen *>(router->currentPage());
    }
};

// Polls for up to 60 s; false means the screen was still loading at the timeout.
bool waitLoaded(EntryLogsScreen *screen)
{
    return QTest::qWaitFor([screen] { return !screen->isLoading(); }, 60000);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen rendering needs no display, and disabling debug logging keeps the printed results
    // free of log noise.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication application(argc, argv);
    AccountBackend backend;
    QString why;
    // Exit codes: 1 for a backend or user-data failure, 2 for an entry-logs load that timed out, 3
    // for an employees list that never showed its table.
    if (!backend.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    backend.signIn(backend.ownerEmail(), backend.ownerPassword());
    QElapsedTimer seeding;
    seeding.start();
    // A second account with its own signed-in client, used to write its 5,000 scans under its own
    // login.
    const QString otherUid = backend.signUp(QStringLiteral("other-account@example.com"),
                                            QStringLiteral("other-account-secret"));
    const std::unique_ptr<backend::BackendApp> otherAccount = backend.clientSignedInAs(
        QStringLiteral("other-account@example.com"), QStringLiteral("other-account-secret"));
    seedEvents(backend.other(), backend.ownerUid(), otherAccount->firestore(), otherUid);
    seedMembers(backend.other(), backend.ownerUid());
    std::printf("seeded %d + %d scan events and 2,000 members in %.1f s\n", kEvents, kOtherEvents,
                seeding.elapsed() / 1000.0);
    AppProviders providers(backend.auth(), backend.store());
    AppProviders::setInstance(&providers);
    // Screens read user data through the global AppProviders instance, so timing starts only after
    // it has loaded (20 s limit).
    if (!QTest::qWaitFor([&providers] { return providers.userData()->hasUserData(); }, 20000))
        return 1;
    LocalizationProvider localization;
    Window d;
    platform::Firestore *store = backend.store();
    DateFormatter::setClock([] { return kNow; });

    d.show(&localization,
           {toolkit::Route::page(
               "/entry-logs",
               [store](const toolkit::RouteState &) { return new EntryLogsScreen(store); })},
           "/entry-logs");
    auto *screen = d.page<EntryLogsScreen>();
    // The screen's first load is waited out before any timing, so it is not counted in any period.
    waitLoaded(screen);
    const QList<DurationPeriod> periods{DurationPeriod::today, DurationPeriod::yesterday,
                                        DurationPeriod::last30Days, DurationPeriod::currentMonth};
    for (DurationPeriod period : periods) {
        QList<double> first, next;
        int pages = 0;
        // Name reads are measured as a difference over all of the period's runs and divided by the
        // pages loaded. For example, 20 runs that each also load a next page give 40 pages.
        const int readsBefore = screen->names().reads();
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            // Emitting the picker's signal directly starts a reload for the period, as a user's
            // choice would.
            Q_EMIT screen->picker()->durationChanged(SelectedDuration(period));
            if (!waitLoaded(screen))
                return 2;
            first.append(timer.nsecsElapsed() / 1e6);
            ++pages;
            // A "Load More" time is recorded only when the first page reports more rows, so next
            // can stay empty for short periods.
            if (screen->hasMore()) {
                timer.restart();
                screen->loadNextPage();
                if (!waitLoaded(screen))
                    return 2;
                next.append(timer.nsecsElapsed() / 1e6);
                ++pages;
            }
        }
        const Stats f = stats(first);
        std::printf("%-28s first page p50 %6.1f ms p95 %6.1f ms",
                    qPrintable(durationPeriodText(period)), f.p50, f.p95);
        if (!next.isEmpty()) {
            const Stats n = stats(next);
            std::printf("  next page p50 %6.1f ms p95 %6.1f ms", n.p50, n.p95);
        }
        std::printf("  name reads %.2f per page (%d rows shown)\n",
                    double(screen->names().reads() - readsBefore) / pages,
                    int(screen->events().size()));
    }

    QList<double> rows;
    // Each run builds a new window and EmployeesScreen, so each time covers a fresh load until the
    // table content is shown.
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        d.show(&localization,
               {toolkit::Route::page(
                   "/employees",
                   [store](const toolkit::RouteState &) { return new EmployeesScreen(store); })},
               "/employees");
        auto *employees = d.page<EmployeesScreen>();
        if (!QTest::qWaitFor(
                [employees] { return employees->content() == EmployeesScreen::Content::Table; },
                60000))
            return 3;
        rows.append(timer.nsecsElapsed() / 1e6);
    }
    const Stats r = stats(rows);
    std::printf(
        "employees list (2,000 members, 10 bench employees): rows p50 %.1f ms p95 %.1f ms\n", r.p50,
        r.p95);
    // The window and its screens are destroyed before the global provider instance is cleared.
    d.widget.reset();
    AppProviders::setInstance(nullptr);
    return 0;
}
