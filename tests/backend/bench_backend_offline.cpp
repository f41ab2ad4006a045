// The client kit's local persistence against the devserver, stopped (SIGSTOP) and resumed:
//   - a write's local commit while offline (queue append + cache apply, synced): p50 and p95
//     over 1,000 adds;
//   - a lookup by redemption value answered from a cache of 100,000 passes: p50 and p95;
//   - replay throughput of 10,000 queued scan events once the server answers again (next to an
//     acknowledged add online, for the round trip it costs on this machine).
// Not a test: run by hand, build-*/benchmarks/bench_backend_offline
#include "await_task.h"
#include "backend/auth_client.h"
#include "backend/firestore_client.h"
#include "backend/local_store.h"
#include "backend_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace backend;
using test_support::awaitTask;

namespace {

struct Spread
{
    double p50;
    double p95;
};

Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

QString redemption(int i)
{
    return QStringLiteral("R-%1").arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BackendFixture fixture;
    if (!fixture.start())
        return 1;
    BackendOptions options = fixture.options();
    options.readTimeoutMs = 300;
    auto app = fixture.newApp(options);
    awaitTask(app->auth()->signInWithEmailAndPassword(BackendFixture::kEmail, BackendFixture::kPassword));
    FirestoreClient *store = app->firestore();
    LocalStore *local = store->localStore();
    if (!local)
        return 1;

    // 100,000 passes in the cache, as reads would have left them.
    QElapsedTimer fill;
    fill.start();
    for (int chunk = 0; chunk < 20; ++chunk) {
        QList<DocumentSnapshot> passes;
        for (int i = chunk * 5000; i < (chunk + 1) * 5000; ++i) {
            DocumentSnapshot pass;
            pass.path = QStringLiteral("passes/p%1").arg(i);
            pass.exists = true;
            pass.data = {{"redemption", redemption(i)}, {"member", QStringLiteral("m%1").arg(i)},
                         {"kind", i % 2 ? "apple" : "google"}, {"active", true},
                         {"created", QVariant::fromValue(Timestamp{1700000000 + i, 0})}};
            passes.append(pass);
        }
        local->putRemote(passes);
    }
    std::printf("cache filled with 100000 passes in %.1f s\n", fill.elapsed() / 1000.0);

    {
        QElapsedTimer online;
        online.start();
        for (int i = 0; i < 100; ++i)
            awaitTask(store->addDocument("warm", {{"n", i}}));
        std::printf("online add (acknowledged): %.2f ms each over 100\n", online.elapsed() / 100.0);
    }
    ::kill(static_cast<pid_t>(fixture.server.pid()), SIGSTOP);
    // The first write finds the store unreachable (after the read time-out); the rest do not wait.
    awaitTask(store->addDocument("scans", {{"n", -1}}));

    std::vector<double> commits;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        awaitTask(store->addDocument("scans", {{"n", i}, {"pass", QStringLiteral("p%1").arg(i)},
                                               {"verdict", "valid"}}));
        commits.push_back(t.nsecsElapsed() / 1e6);
    }
    const Spread write = spread(commits);
    std::printf("offline write commit (synced): p50 %.2f ms, p95 %.2f ms over 1000 writes\n",
                write.p50, write.p95);

    std::vector<double> lookups;
    int found = 0;
    for (int i = 0; i < 1000; ++i) {
        Query q = Query::collection(QStringLiteral("passes"));
        q.filters.append({QStringLiteral("redemption"), Query::Op::Equal,
                          redemption(QRandomGenerator::global()->bounded(100000))});
        QElapsedTimer t;
        t.start();
        found += awaitTask(store->runQuery(q)).documents.size();
        lookups.push_back(t.nsecsElapsed() / 1e6);
    }
    const Spread lookup = spread(lookups);
    std::printf("lookup by redemption value among 100000 cached passes: p50 %.3f ms, p95 %.3f ms "
                "(%d of 1000 found)\n",
                lookup.p50, lookup.p95, found);

    for (int i = 1000; i < 10000 - 1; ++i)
        awaitTask(store->addDocument("scans", {{"n", i}, {"verdict", "valid"}}));
    const qint64 queued = local->queuedBatches();
    ::kill(static_cast<pid_t>(fixture.server.pid()), SIGCONT);
    QElapsedTimer replay;
    replay.start();
    {
        // A real event loop, as the program runs: QTest::qWait sleeps 10 ms between its turns,
        // which would pace the replay's round trips rather than measure them.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (local->queuedBatches() == 0 || replay.elapsed() >= 600000)
                loop.quit();
        });
        poll.start(20);
        loop.exec();
    }
    const double seconds = replay.elapsed() / 1000.0;
    std::printf("replay of %lld queued scan events: %.1f s, %.0f events/s\n",
                static_cast<long long>(queued), seconds, queued / seconds);
    return local->queuedBatches() == 0 ? 0 : 1;
}
