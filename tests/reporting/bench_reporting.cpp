// Not a test: the entry logs over 100,000 scans of one account (and 20,000 of another) spread
// over a year, and the employees list of an account with 2,000 members and 10 employees, through
// the screens, the app-side store and the local server. Prints p50/p95 of the first page (the
// live query's first answer, enriched) and of "Load More" per period, the name reads per page,
// and the time to the employees' rows. Run by hand: build/benchmarks/bench_reporting
#include "reporting_desk.h"

#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "screens/employees/employees_screen.h"
#include "screens/entry_logs/entry_logs_screen.h"
#include "utils/date_formatter.h"
#include "widgets/duration_picker.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using test_support::awaitTask;

namespace {

constexpr int kEvents = 100000;
constexpr int kOtherEvents = 20000;
constexpr int kRuns = 20;
const QDateTime kNow(QDate(2033, 7, 1), QTime(18, 0));

struct Stats
{
    double p50 = 0;
    double p95 = 0;
};

Stats stats(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.at(std::min<int>(ms.size() - 1, int(q * ms.size()))); };
    return {at(0.5), at(0.95)};
}

void seedEvents(ReportingDesk &d)
{
    const qint64 last = kNow.toMSecsSinceEpoch() - 60 * 1000;
    const qint64 step = qint64(365) * 24 * 3600 * 1000 / kEvents;
    platform::WriteBatch batch = d.desk.store()->batch();
    int inBatch = 0;
    for (int i = 0; i < kEvents + kOtherEvents; ++i) {
        const bool own = i < kEvents;
        const int n = own ? i : i - kEvents;
        QVariantMap data{{"userId", own ? d.desk.ownerUid() : QStringLiteral("other_account")},
                         {"passId", QStringLiteral("bench_pass_%1").arg(n % 50)},
                         {"templateId", QStringLiteral("bench_template")},
                         {"memberId", QStringLiteral("bench_member_%1").arg(n % 50)},
                         {"isValid", n % 7 != 0},
                         {"redemptionValue", QStringLiteral("r%1").arg(n)},
                         {"scanTime", last - qint64(n) * step},
                         {"scanMode", "desktop"}};
        if (n % 3 != 0)
            data.insert("memberName", QStringLiteral("Member %1").arg(n % 50));
        batch.set(d.desk.store()->doc(QStringLiteral("scan_events/bench_%1").arg(i)), data);
        if (++inBatch == 400) {
            awaitTask(batch.commit());
            batch = d.desk.store()->batch();
            inBatch = 0;
        }
    }
    awaitTask(batch.commit());
}

void seedMembers(ReportingDesk &d)
{
    platform::WriteBatch batch = d.desk.store()->batch();
    int inBatch = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString id = QStringLiteral("bench_m_%1").arg(i);
        batch.set(d.desk.store()->doc("members/" + id),
                  {{"userId", d.desk.ownerUid()}, {"name", "Bench " + id}});
        if (i % 200 == 0) {
            batch.set(d.desk.store()->doc("passes/bench_p_" + id),
                      {{"userId", d.desk.ownerUid()},
                       {"memberId", id},
                       {"customFields", QVariantMap{{"isEmployeePass", "true"}}}});
            ++inBatch;
        }
        if (++inBatch >= 400) {
            awaitTask(batch.commit());
            batch = d.desk.store()->batch();
            inBatch = 0;
        }
    }
    awaitTask(batch.commit());
}

bool waitLoaded(EntryLogsScreen *screen)
{
    return QTest::qWaitFor([screen] { return !screen->isLoading(); }, 60000);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication application(argc, argv);
    ReportingDesk &d = ReportingDesk::instance();
    QString why;
    if (!d.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QElapsedTimer seeding;
    seeding.start();
    seedEvents(d);
    seedMembers(d);
    std::printf("seeded %d + %d scan events and 2,000 members in %.1f s\n", kEvents, kOtherEvents,
                seeding.elapsed() / 1000.0);
    DateFormatter::setClock([] { return kNow; });

    d.show({toolkit::Route::page("/entry-logs",
                                 [](const toolkit::RouteState &) { return new EntryLogsScreen; })},
           "/entry-logs");
    auto *screen = d.page<EntryLogsScreen>();
    waitLoaded(screen);
    const QList<DurationPeriod> periods{DurationPeriod::today, DurationPeriod::yesterday,
                                        DurationPeriod::last30Days, DurationPeriod::currentMonth};
    for (DurationPeriod period : periods) {
        QList<double> first, next;
        int pages = 0;
        const int readsBefore = screen->names().reads();
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            Q_EMIT screen->picker()->durationChanged(SelectedDuration(period));
            if (!waitLoaded(screen))
                return 2;
            first.append(timer.nsecsElapsed() / 1e6);
            ++pages;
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
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        d.show({toolkit::Route::page(
                   "/employees", [](const toolkit::RouteState &) { return new EmployeesScreen; })},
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
    d.close();
    return 0;
}
