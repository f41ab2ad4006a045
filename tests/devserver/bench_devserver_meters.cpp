// Usage-meters benchmark of the local backend (not a test): the demo account gets 100,000
// `passes` created over the past year (every tenth for one visit) and a year of `scan_events`
// (200 a day), written through commits as the administrator; then POST /api/payment/meters
// over loopback with the account's API key, for the last 30 days and for the whole year, and
// prints p50 / p95 of each and the server's processor time per request (the figure that holds
// on a busy machine).
//
//   bench_devserver_meters [requests]      (default 30 per range)
//
// KIVORA_BENCH_DEVSERVER names another build of the server, to compare two of them.
#include "bench_server.h"
#include "bench_values.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using bench::cpuSeconds;
using bench::integer;
using bench::kRoot;
using bench::percentile;
using bench::Server;
using bench::startServer;
using bench::text;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// One pass is created every 366 × 86,400,000 / 100,000 = 316,224 ms from a year ago, so pass
// 50,000 is about half a year old.
constexpr int kPasses = 100000;
constexpr int kScansPerDay = 200;
// A year here is 366 days, so the scans number 200 × 366 = 73,200.
constexpr int kDays = 366;
// Writes per commit: 100,000 passes take 200 commits, and 73,200 scans take 147 commits, the last
// holding 200 writes.
constexpr int kBatch = 500;
constexpr std::int64_t kDayMillis = 86400000;

// Commits `count` documents made by `make(i)` in batches, as the administrator.
template <typename Make> void seed(httplib::Client &client, int count, const Make &make)
{
    // The administrator token "owner" works because the server is started with "--test-faults".
    const httplib::Headers admin = {{"Authorization", "Bearer owner"}};
    for (int first = 0; first < count; first += kBatch) {
        Json writes = Json::array();
        // The std::min bound shortens the last batch when count is not a multiple of kBatch.
        for (int i = first; i < std::min(count, first + kBatch); ++i)
            writes.push_back({{"update", make(i)}});
        auto reply = client.Post("/v1/" + kRoot + ":commit", admin, Json{{"writes", writes}}.dump(),
                                 "application/json");
        // A missing reply or any status but 200 ends the run; main catches the exception, reports
        // it and still stops the server.
        if (!reply || reply->status != 200)
            throw std::runtime_error("seeding commit failed");
    }
}

// Takes the timings by value so it can sort its own copy; units are the per-meter totals of the
// last timed reply only.
void report(const char *what, std::vector<double> millis, double cpuMillis,
            const std::vector<std::int64_t> &units)
{
    // percentile reads from a sorted list; requests is at least 1, so the list is never empty
    // here.
    std::sort(millis.begin(), millis.end());
    std::printf("  %-16s p50 %9.3f ms   p95 %9.3f ms   server cpu %8.3f ms   units per meter:",
                what, percentile(millis, 0.50), percentile(millis, 0.95), cpuMillis);
    for (std::int64_t n : units)
        std::printf(" %lld", static_cast<long long>(n));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric or zero argument makes atoi give 0, which std::max raises to 1 request per
    // range.
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array, not a
    // literal.
    char pattern[] = "/tmp/kivora-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) {
        std::cerr << "cannot create a data folder\n";
        return 1;
    }
    // "--seed-demo" makes the server create the demo account whose file is read next.
    Server server = startServer(dir, {"--seed-demo", "--test-faults"});
    int rc = 0;
    try {
        // The owner uid tags every seeded document, and the passApiKey authenticates the meters
        // calls.
        std::ifstream file(std::filesystem::path(dir) / "demo-account.json");
        const Json account = Json::parse(file);
        const std::string owner = account["owner"]["uid"];
        const std::string apiKey = account["passApiKey"];

        httplib::Client client("127.0.0.1", server.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // The whole-year range over 73,200 scans and the 500-write commits can take long, so the
        // read timeout is 300 s.
        client.set_read_timeout(300, 0);
        // Wall-clock milliseconds, because the documents store epoch times; the steady Clock is
        // used only for durations.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        const std::int64_t yearAgo = now - kDays * kDayMillis;

        const auto seedStart = Clock::now();
        // Every tenth pass (i % 10 == 0) gets "1" as membershipMaxArrivals, the rest "-".
        seed(client, kPasses, [&](int i) {
            Json custom = {{"membershipMaxArrivals", text(i % 10 ? "-" : "1")},
                           {"validUntil", text("2030-12-31")}};
            return Json{{"name", kRoot + "/passes/bench" + std::to_string(i)},
                        {"fields",
                         {{"userId", text(owner)},
                          {"memberId", text("m" + std::to_string(i))},
                          {"redemptionValue", text("bench-" + std::to_string(i))},
                          {"created", integer(yearAgo + kDays * kDayMillis / kPasses * i)},
                          {"customFields", {{"mapValue", {{"fields", custom}}}}}}}};
        });
        // Scans are 86,400,000 / 200 = 432,000 ms apart from yearAgo; the last, i = 73,199, lands
        // 432,000 ms before now. passId cycles through i % kPasses, so with 73,200 scans each pass
        // bench0 to bench73199 is scanned once and the rest never.
        seed(client, kScansPerDay * kDays, [&](int i) {
            return Json{{"name", kRoot + "/scan_events/bench" + std::to_string(i)},
                        {"fields",
                         {{"userId", text(owner)},
                          {"passId", text("bench" + std::to_string(i % kPasses))},
                          {"isValid", {{"booleanValue", true}}},
                          {"scanTime", integer(yearAgo + kDayMillis / kScansPerDay * i)},
                          {"scanMode", text("desktop")}}}};
        });
        const double seedSeconds = std::chrono::duration<double>(Clock::now() - seedStart).count();
        std::printf("seeded %d passes and %d scans of one account in %.1f s\n", kPasses,
                    kScansPerDay * kDays, seedSeconds);

        const httplib::Headers key = {{"X-API-Key", apiKey}};
        std::printf("POST /api/payment/meters, %d requests per range over loopback:\n", requests);
        for (const auto &[what, days] :
             {std::pair<const char *, int>{"last 30 days", 30}, {"the whole year", kDays}}) {
            // start and end are sent in seconds, so the milliseconds are divided by 1000.
            const Json body = {{"user", {{"passCount", 12}}},
                               {"events", {"m1", "m2", "m3", "m4", "m5", "m6"}},
                               {"start", (now - days * kDayMillis) / 1000},
                               {"end", now / 1000},
                               {"group", "day"}};
            std::vector<double> millis;
            std::vector<std::int64_t> units;
            double cpuStart = 0;
            // Two extra requests run first and are checked but not timed.
            for (int r = 0; r < requests + 2; ++r) {
                // Processor time is sampled just before the first timed request, so warm-up work
                // is left out of the figure.
                if (r == 2)
                    cpuStart = cpuSeconds(server.pid);
                const auto start = Clock::now();
                auto reply =
                    client.Post("/api/payment/meters", key, body.dump(), "application/json");
                const double elapsed =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!reply || reply->status != 200)
                    throw std::runtime_error("the meters request failed");
                if (r < 2) // warms caches and the connection
                    continue;
                millis.push_back(elapsed);
                // Only the last reply's totals are kept: the reply is an array of meters, each an
                // array of points, and each meter's aggregated_value figures are summed.
                units.clear();
                for (const Json &meter : Json::parse(reply->body)) {
                    units.push_back(0);
                    for (const Json &point : meter)
                        units.back() += point["aggregated_value"].get<std::int64_t>();
                }
            }
            // Average server processor milliseconds per timed request: for example, 0.9 s over 30
            // requests gives 30 ms. It counts all the server did in that window.
            const double cpuMillis = (cpuSeconds(server.pid) - cpuStart) * 1000 / requests;
            report(what, millis, cpuMillis, units);
        }
    } catch (const std::exception &error) {
        std::cerr << "bench_devserver_meters: " << error.what() << "\n";
        rc = 1;
    }
    // Runs on success and on error; waitpid makes sure the server has exited before its data
    // folder is removed.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return rc;
}
