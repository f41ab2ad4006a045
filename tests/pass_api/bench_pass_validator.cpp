// Scan benchmark (not a test): the seeded backend gets 100,000 more passes of the demo owner,
// then a found pass is judged 200 times per case through the whole validator, next to the same
// round trips made directly through the app-side store API in the same run (the two-filter
// passes query and the scan event's write). Prints p50 and p95 of both and our own code's share
// of the validator's time.
//
//   bench_pass_validator
#include "seeded_desk.h"

#include "platform/desktop_notifications.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/pass_validator.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using test_support::awaitTask;

namespace {

// Written in commits of kBatch each, so 100000 / 500 = 200 commits.
constexpr int kPasses = 100000;
constexpr int kBatch = 500;
// Timed scans per case, for each of the two paths; the percentiles are taken over these.
constexpr int kScans = 200;

// Discards every notification, so the validator can run without showing desktop pop-ups.
class SilentNotifications : public platform::DesktopNotifications
{
public:
    QCoro::Task<void> show(int, QString, QString, QString, bool) override { co_return; }
};

// Takes the vector by value, so sorting leaves the caller's data alone. The index is floor(p *
// size) capped at size - 1: with 200 values, p 0.5 picks index 100 and p 0.95 picks 190. Callers
// pass the kScans samples, never an empty vector.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Signs in as the owner through the REST client and writes the passes as typed field values. It
// returns false as soon as sign-in or any commit answers with something other than 200.
bool seed(SeededDesk &desk, const QString &templateId)
{
    StoreClient client(desk.server().baseUrl(), desk.account()["projectId"],
                       desk.account()["webApiKey"]);
    if (client.signIn(desk.account()["owner"]["email"], desk.account()["owner"]["password"], false)
            .status != 200)
        return false;
    const std::string owner = desk.ownerUid().toStdString();
    for (int start = 0; start < kPasses; start += kBatch) {
        Json writes = Json::array();
        for (int i = start; i < start + kBatch; ++i) {
            char value[32];
            // For example, i = 42424 gives "BENCH042424", the same format main rebuilds to use as
            // the scan payload.
            std::snprintf(value, sizeof value, "BENCH%06d", i);
            Json custom = {{"validUntil", {{"stringValue", "2099-12-31"}}}};
            // Only odd-numbered passes carry membershipArrivals, so case 77777 has the field and
            // case 42424 does not.
            if (i % 2)
                custom["membershipArrivals"] = {{"stringValue", "-"}};
            writes.push_back(
                {{"update",
                  {{"name", client.name("passes/bench-" + std::to_string(i))},
                   {"fields",
                    {{"userId", {{"stringValue", owner}}},
                     {"memberId", {{"stringValue", "bench-member-" + std::to_string(i)}}},
                     {"templateId", {{"stringValue", templateId.toStdString()}}},
                     {"redemptionValue", {{"stringValue", value}}},
                     {"isValid", {{"booleanValue", true}}},
                     {"templateFields",
                      {{"mapValue", {{"fields", {{"name", {{"stringValue", "Bench"}}}}}}}}},
                     {"customFields", {{"mapValue", {{"fields", custom}}}}}}}}}});
        }
        if (client.commit(writes).status != 200)
            return false;
    }
    return true;
}

// The own share is the part of the validator's median not spent in the direct store round trips.
// For example, p50 10 ms and d50 8 ms give 20 %; it turns negative if the direct path is slower.
void report(const char *name, const std::vector<double> &whole, const std::vector<double> &direct)
{
    const double p50 = percentile(whole, 0.5), p95 = percentile(whole, 0.95);
    const double d50 = percentile(direct, 0.5), d95 = percentile(direct, 0.95);
    std::printf("%-28s validatePass p50 %7.2f ms  p95 %7.2f ms | store round trips p50 %7.2f ms"
                "  p95 %7.2f ms | own share at p50 %5.1f %%\n",
                name, p50, p95, d50, d95, 100.0 * (p50 - d50) / p50);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only critical and fatal messages are printed, keeping ordinary log output out of the result
    // lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    SeededDesk desk;
    QString why;
    if (!desk.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QElapsedTimer seeding;
    seeding.start();
    if (!seed(desk, desk.activeTemplate())) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("seeded %d passes in %.1f s\n", kPasses, seeding.elapsed() / 1000.0);

    QTemporaryDir dir;
    platform::PreferencesStore preferences(dir.filePath("prefs.json"));
    SilentNotifications notifications;
    AppProviders providers(desk.auth(), desk.store());
    // The validator reads through these providers, so the event loop spins, waking at least every
    // 50 ms, until user data has loaded.
    while (!providers.userData()->hasUserData())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    PassValidator::Platform platform;
    platform.firestore = desk.store();
    platform.preferences = &preferences;
    platform.notifications = &notifications;
    platform.providers = &providers;
    // Wired to the same store the desk exposes, so both timed paths reach the same backend.
    const PassValidator validator(platform);
    const QString owner = desk.ownerUid();

    struct Case
    {
        const char *name;
        int pass;
    } cases[] = {{"found pass, no arrivals", 42424}, {"found pass, time-based", 77777}};
    for (const Case &c : cases) {
        char value[32];
        std::snprintf(value, sizeof value, "BENCH%06d", c.pass);
        const QString payload = QString::fromLatin1(value);
        // Warm-up: the template is loaded into its provider once.
        awaitTask(validator.validatePass(payload, owner, nullptr));
        std::vector<double> whole, direct;
        for (int i = 0; i < kScans; ++i) {
            QElapsedTimer t;
            t.start();
            const PassValidationResult result =
                awaitTask(validator.validatePass(payload, owner, nullptr));
            whole.push_back(t.nsecsElapsed() / 1e6);
            // Any invalid result or failed scan event aborts with exit code 1, so every timing
            // comes from a successful scan.
            if (!result.isValid || result.scanEventError) {
                std::fprintf(stderr, "unexpected result\n");
                return 1;
            }

            // The direct path repeats, in the same iteration, the store work the header names: the
            // two-filter query and then the event write.
            t.restart();
            const platform::QuerySnapshot found =
                awaitTask(desk.store()
                              ->collection("passes")
                              .whereEqualTo("userId", owner)
                              .whereEqualTo("redemptionValue", payload)
                              .get());
            // doc() with no path gives a new document with an automatic id, so each iteration
            // writes a fresh scan event.
            platform::DocumentReference event = desk.store()->collection("scan_events").doc();
            awaitTask(event.set({{"userId", owner},
                                 {"passId", found.docs.first().id()},
                                 {"redemptionValue", payload},
                                 {"scanMode", "desktop"}}));
            direct.push_back(t.nsecsElapsed() / 1e6);
        }
        report(c.name, whole, direct);
    }
    return 0;
}
