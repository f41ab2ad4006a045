// The first list of the live employee list for an account of 2,000 members with 20 employees,
// against reading each member's employee passes and open session one by one, on the same local
// server. Prints the wall time and the number of reads of each. Run by hand:
// build/benchmarks/bench_employee_members
#include "account_backend.h"
#include "backend/write.h"
#include "services/employee_members_subscription.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using test_support::awaitTask;

namespace {

// The member count must stay a multiple of kEmployees: i % (2000 / 20), i.e. i % 100, picks
// members 0, 100, …, 1900, which is exactly 20 employees.
constexpr int kMembers = 2000;
constexpr int kEmployees = 20;
const QString kAccount = QStringLiteral("bench_account");

void seed(backend::FirestoreClient *store)
{
    QList<backend::Write> writes;
    for (int i = 0; i < kMembers; ++i) {
        // Zero-padded to four digits, giving ids bm_0000 through bm_1999.
        const QString member = QStringLiteral("bm_%1").arg(i, 4, 10, QLatin1Char('0'));
        writes.append(backend::Write::set("members/" + member,
                                          {{"userId", kAccount}, {"name", "Member " + member}}));
        const bool employee = i % (kMembers / kEmployees) == 0;
        writes.append(backend::Write::set(
            "passes/p_" + member,
            {{"userId", kAccount},
             {"memberId", member},
             {"customFields", QVariantMap{{"isEmployeePass", employee ? "true" : "false"}}}}));
        // Every multiple of 100 is even, so each employee gets an open session here.
        if (employee && i % 2 == 0)
            writes.append(backend::Write::set("employee_sessions/s_" + member,
                                              {{"memberId", member}, {"isActive", true}}));
        // Members add two or three writes each, so writes are committed once at least 400 have
        // piled up; the last partial group is committed after the loop.
        if (writes.size() >= 400) {
            awaitTask(store->commit(writes));
            writes.clear();
        }
    }
    awaitTask(store->commit(writes));
}

} // namespace

int main(int argc, char **argv)
{
    // This must be set before QApplication is constructed so the app runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AccountBackend backend;
    QString why;
    if (!backend.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    backend.signIn(backend.ownerEmail(), backend.ownerPassword());
    seed(backend.other());
    platform::Firestore *store = backend.store();

    QElapsedTimer timer;
    timer.start();
    // Starts at 1 to count the members query itself.
    int reads = 1;
    int oneByOne = 0;
    const auto members =
        awaitTask(store->collection("members").whereEqualTo("userId", kAccount).get());
    for (const platform::DocumentSnapshot &member : members.docs) {
        // This adds one passes read per member, and the session read below only follows for
        // employees, so the total is 1 + 2000 + 20 = 2021.
        ++reads;
        const auto passes = awaitTask(store->collection("passes")
                                          .whereEqualTo("memberId", member.id())
                                          .whereEqualTo("customFields.isEmployeePass", "true")
                                          .get());
        if (passes.empty())
            continue;
        ++reads;
        awaitTask(store->collection("employee_sessions")
                      .whereEqualTo("memberId", member.id())
                      .whereEqualTo("isActive", true)
                      .limit(1)
                      .get());
        ++oneByOne;
    }
    // Nanoseconds are divided by 1e6 to keep fractional milliseconds.
    const double oneByOneMs = timer.nsecsElapsed() / 1e6;

    // It owns the subscription as its parent, so the subscription is deleted when main returns.
    QObject screen;
    timer.restart();
    auto *stream =
        new EmployeeMembersSubscription(StoreAccess(store, backend.auth()), kAccount, &screen);
    QEventLoop loop;
    // The loop ends on the first rowsChanged, so the timing covers only the first delivered list.
    QObject::connect(stream, &EmployeeMembersSubscription::rowsChanged, &loop, &QEventLoop::quit);
    loop.exec();
    const double groupedMs = timer.nsecsElapsed() / 1e6;
    // This count is computed rather than measured: two reads plus one per "in" group, using a
    // ceiling division of the 20 employee ids by kInFilterLimit.
    const int groupedReads = 2 + (kEmployees + EmployeeMembersSubscription::kInFilterLimit - 1) /
                                     EmployeeMembersSubscription::kInFilterLimit;
    // Both methods must find all 20 employees, or the timings would not compare like with like.
    if (oneByOne != kEmployees || stream->rows().size() != kEmployees) {
        std::fprintf(stderr, "unexpected employees %d / %lld\n", oneByOne,
                     static_cast<long long>(stream->rows().size()));
        return 1;
    }
    std::printf("%d members, %d employees: one by one %d reads %.0f ms; grouped %d reads %.0f ms\n",
                kMembers, kEmployees, reads, oneByOneMs, groupedReads, groupedMs);
    return 0;
}
