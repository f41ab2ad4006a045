// The client kit's local write queue taking acknowledged batches off (no server: the store's
// answers are what is left out). For each size N: one batch of N sets of new documents, then
// its acknowledgement, timed; and N batches of one set each, acknowledged one after the other
// in order, with p50 / p95 of one acknowledgement.
//
// Not a test: run by hand, build/benchmarks/bench_local_store_acknowledge [sizes...]
// (default 500 2000 8000).
#include "backend/local_store.h"
#include "backend/value_json.h"
#include "backend/write.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace backend;

namespace {

QVariantMap scan(int i)
{
    return {{QStringLiteral("userId"), QStringLiteral("bench")},
            {QStringLiteral("passId"), QStringLiteral("p%1").arg(i % 50)},
            {QStringLiteral("scanTime"), qint64(1767225600000LL) + i},
            {QStringLiteral("isValid"), i % 7 != 0}};
}

void runSize(int size)
{
    const ValueJson values(QStringLiteral("projects/bench/databases/(default)/documents"));
    {
        QTemporaryDir dir;
        LocalStore store(dir.filePath(QStringLiteral("q.sqlite")), QStringLiteral("u"), values);
        QList<Write> writes;
        for (int i = 0; i < size; ++i)
            writes.append(Write::set(QStringLiteral("scan_events/s%1").arg(i), scan(i)));
        const qint64 seq = store.append(writes);
        QElapsedTimer timer;
        timer.start();
        store.acknowledge(seq);
        std::printf("  one batch of %6d writes: acknowledged in %9.1f ms\n", size,
                    timer.nsecsElapsed() / 1e6);
    }
    QTemporaryDir dir;
    LocalStore store(dir.filePath(QStringLiteral("q.sqlite")), QStringLiteral("u"), values);
    for (int i = 0; i < size; ++i)
        store.append({Write::set(QStringLiteral("scan_events/s%1").arg(i), scan(i))});
    std::vector<double> ms;
    QElapsedTimer total;
    total.start();
    while (const std::optional<LocalStore::Batch> batch = store.first()) {
        QElapsedTimer timer;
        timer.start();
        store.acknowledge(batch->seq);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %6d batches of one write: all in %9.1f ms, one p50 %.3f ms p95 %.3f ms\n",
                size, total.nsecsElapsed() / 1e6, ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {500, 2000, 8000};
    for (int size : sizes)
        runSize(size);
    return 0;
}
