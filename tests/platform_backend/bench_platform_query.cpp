// A 500-document query through the application's API (codec, channel, bridge, REST) against the
// same query made with the kit directly, in one run on the same server. Prints the median of
// each and their ratio. Run by hand: build-*/benchmarks/bench_platform_query
#include "await_task.h"
#include "backend/auth_client.h"
#include "backend/firestore_client.h"
#include "backend_fixture.h"
#include "channel_setup.h"
#include "platform/auth/auth.h"
#include "platform/auth/backend_core.h"
#include "platform/firestore/firestore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using test_support::awaitTask;

namespace {

// Takes the vector by value so sorting leaves the caller's copy alone. For an even count it
// returns the upper middle element without averaging: with 30 samples this is index 15, the 16th
// smallest. An empty vector must not be passed; here it always holds kRounds values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir home;
    // As in the backend test, no session bus is reachable, so session data goes under the
    // temporary XDG_DATA_HOME and never into the user's own folders.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    BackendFixture fixture;
    if (!fixture.start())
        return 1;
    const QByteArray host = fixture.options().firestoreEmulatorHost.toUtf8();
    // Both emulator variables name the fixture's host and are set before either client exists, so
    // the direct app and the bridged one reach the same server.
    qputenv("FIRESTORE_EMULATOR_HOST", host);
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);

    auto direct = fixture.newApp();
    awaitTask(direct->auth()->signInWithEmailAndPassword(BackendFixture::kEmail, BackendFixture::kPassword));
    QList<backend::Write> writes;
    // Paths run m000 to m499 because the number is zero-padded to three digits: i = 7 gives
    // "members/m007". "created" rises with i, so every document has a distinct sort key.
    for (int i = 0; i < 500; ++i)
        writes.append(backend::Write::set(QStringLiteral("members/m%1").arg(i, 3, 10, QLatin1Char('0')),
                                          {{"userId", "u1"}, {"name", QStringLiteral("Member %1").arg(i)},
                                           {"email", QStringLiteral("m%1@example.com").arg(i)},
                                           {"created", QVariant::fromValue(backend::Timestamp{1700000000 + i, 0})},
                                           {"visits", i}, {"active", i % 3 != 0},
                                           {"tags", QVariantList{"a", "b"}}}));
    // All 500 documents go in one commit, before any timing starts.
    awaitTask(direct->firestore()->commit(writes));

    ChannelSetup channels;
    if (!channels.start())
        return 1;
    platform::Auth auth(channels.appMessenger());
    platform::Firestore store(channels.appMessenger());
    platform::BackendOptions options;
    options.apiKey = fixture.options().apiKey;
    options.projectId = fixture.options().projectId;
    // The bridged app is initialized with only the API key and project ID, and it signs in
    // separately from the direct app.
    awaitTask(platform::BackendCore::initializeApp(options, channels.appMessenger(), &auth));
    awaitTask(auth.signInWithEmailAndPassword(BackendFixture::kEmail, BackendFixture::kPassword));

    // Both queries use the same filter and the same ordering, so their results and timings are
    // comparable.
    backend::Query directQuery = backend::Query::collection("members");
    directQuery.filters.append({"userId", backend::Query::Op::Equal, "u1"});
    directQuery.orderBy.append({"created", true});
    const platform::Query appQuery =
        store.collection("members").whereEqualTo("userId", "u1").orderBy("created", true);

    std::vector<double> directMs;
    std::vector<double> appMs;
    constexpr int kRounds = 30;
    // The first 3 rounds are warm-up and are discarded at the check below, so 33 rounds give
    // exactly kRounds samples.
    for (int round = 0; round < kRounds + 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto a = awaitTask(direct->firestore()->runQuery(directQuery));
        // Nanoseconds divided by 1e6 give milliseconds with a fractional part.
        const double d = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const auto b = awaitTask(appQuery.get());
        const double p = timer.nsecsElapsed() / 1e6;
        // A wrong count ends the run with exit code 1, so a partial result is never timed as if it
        // were complete.
        if (a.documents.size() != 500 || b.size() != 500) {
            std::fprintf(stderr, "unexpected result sizes %lld / %lld\n",
                         static_cast<long long>(a.documents.size()), static_cast<long long>(b.size()));
            return 1;
        }
        if (round >= 3) {
            directMs.push_back(d);
            appMs.push_back(p);
        }
    }
    const double directMedian = median(directMs);
    const double appMedian = median(appMs);
    // A ratio above 1 means the application API took longer than the direct kit.
    std::printf("500-document query, median of %d: kit %.2f ms, app API %.2f ms, ratio %.3f\n",
                kRounds, directMedian, appMedian, appMedian / directMedian);
    return 0;
}
