// Lookup benchmark of the local backend (not a test): seeds 100,000 `passes` across the
// accounts of 100 logins through commits as the administrator, then times the validator's
// lookup, a runQuery with two equality filters ("userId" and "redemptionValue") made by the
// account's own login under the store's rules, over loopback, and prints p50 / p95 / p99.
//
//   bench_devserver_query [queries]      (default 2000 queries)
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
#include <iostream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::text;
using bench::kRoot;
using bench::percentile;
using bench::Server;
using bench::startServer;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Pass i belongs to logins[i % 100], so each account holds 1,000 passes.
constexpr int kAccounts = 100;
constexpr int kPasses = 100000;
// The seeding loop fills whole batches with no std::min, so kPasses must stay a multiple of kBatch
// (200 commits here).
constexpr int kBatch = 500;

// The accounts' logins: an account id is its login's uid.
struct Login
{
    std::string uid;
    httplib::Headers auth;
};

// Creates login number i as bench<i>@example.com; its localId becomes the account id, and its
// idToken becomes a Bearer header.
Login signUp(httplib::Client &client, int i)
{
    const Json body = {{"email", "bench" + std::to_string(i) + "@example.com"},
                       {"password", "bench-secret"}};
    // "bench-key" matches the web API key that startServer passes to the server.
    auto reply = client.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=bench-key",
                             body.dump(), "application/json");
    if (!reply || reply->status != 200)
        throw std::runtime_error("sign-up failed");
    const Json login = Json::parse(reply->body);
    return {login["localId"].get<std::string>(),
            {{"Authorization", "Bearer " + login["idToken"].get<std::string>()}}};
}

// Multiplying by 7919 modulo 1000003 scatters the values so they do not follow pass order, and the
// "-i" suffix keeps each one unique. For example, i = 2 gives "rv-15838-2", and i = 99,999 keeps
// the product within int.
std::string redemption(int i)
{
    return "rv-" + std::to_string(i * 7919 % 1000003) + "-" + std::to_string(i);
}

} // namespace

int main(int argc, char **argv)
{
    // Unlike the meters benchmark, the count is used as given.
    const int queries = argc > 1 ? std::atoi(argv[1]) : 2000;
    char pattern[] = "/tmp/kivora-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) {
        std::cerr << "cannot create a data folder\n";
        return 1;
    }
    // The administrator ("Bearer owner") seeds every account's passes in one commit per batch;
    // the store's rules let a login write only its own account's documents.
    Server server = startServer(dir, {"--test-faults"});
    int rc = 0;
    try {
        httplib::Client client("127.0.0.1", server.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // The read timeout is 120 s to allow for 500-write commits into a growing store.
        client.set_read_timeout(120, 0);
        std::vector<Login> logins;
        // The sign-ups run one after another before seeding, since every pass needs its account's
        // uid.
        for (int a = 0; a < kAccounts; ++a)
            logins.push_back(signUp(client, a));
        // This returns a reference into logins, which is not changed after this point, so the
        // reference stays valid.
        auto account = [&](int i) -> const std::string & { return logins[i % kAccounts].uid; };
        const httplib::Headers admin = {{"Authorization", "Bearer owner"}};

        const auto seedStart = Clock::now();
        for (int first = 0; first < kPasses; first += kBatch) {
            Json writes = Json::array();
            for (int i = first; i < first + kBatch; ++i) {
                Json custom = {{"validUntil", text("2030-12-31")},
                               {"membershipType", text("Monthly")},
                               {"membershipArrivals", text("-")},
                               {"membershipMaxArrivals", text("-")},
                               {"isEmployeePass", text("false")},
                               {"email", text("member" + std::to_string(i) + "@example.com")}};
                writes.push_back(
                    {{"update",
                      {{"name", kRoot + "/passes/p" + std::to_string(i)},
                       {"fields",
                        {{"userId", text(account(i))},
                         {"memberId", text("m" + std::to_string(i))},
                         {"templateId", text("t" + std::to_string(i % kAccounts))},
                         {"templateName", text("Gym membership")},
                         {"passType", text(i % 3 ? "digital" : "physical")},
                         {"redemptionValue", text(redemption(i))},
                         {"isValid", {{"booleanValue", true}}},
                         {"created", {{"integerValue", std::to_string(1700000000000LL + i)}}},
                         {"customFields", {{"mapValue", {{"fields", custom}}}}}}}}}});
            }
            auto reply = client.Post("/v1/" + kRoot + ":commit", admin,
                                     Json{{"writes", writes}}.dump(), "application/json");
            // On failure the reply body goes into the message so the cause shows.
            if (!reply || reply->status != 200)
                throw std::runtime_error("seeding commit failed: "
                                         + (reply ? reply->body : std::string("no answer")));
        }
        const double seedSeconds = std::chrono::duration<double>(Clock::now() - seedStart).count();

        // The fixed seed makes every run look up the same passes, so two server builds are
        // compared on equal work.
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pick(0, kPasses - 1);
        std::vector<double> millis;
        millis.reserve(static_cast<std::size_t>(queries));
        // 50 extra queries run first; they are checked but not timed.
        for (int q = 0; q < queries + 50; ++q) {
            const int i = pick(random);
            Json query = {
                {"structuredQuery",
                 {{"from", {{{"collectionId", "passes"}}}},
                  {"where",
                   {{"compositeFilter",
                     {{"op", "AND"},
                      {"filters",
                       {{{"fieldFilter", {{"field", {{"fieldPath", "userId"}}}, {"op", "EQUAL"},
                                          {"value", text(account(i))}}}},
                        {{"fieldFilter", {{"field", {{"fieldPath", "redemptionValue"}}},
                                          {"op", "EQUAL"}, {"value", text(redemption(i))}}}}}}}}}},
                  {"limit", 1}}}};
            const std::string body = query.dump();
            const auto start = Clock::now();
            // The query is sent with the token of the pass's own account, so the store's rules let
            // it read the pass.
            auto reply = client.Post("/v1/" + kRoot + ":runQuery", logins[i % kAccounts].auth,
                                     body, "application/json");
            const double elapsed =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!reply || reply->status != 200)
                throw std::runtime_error("query failed: "
                                         + (reply ? reply->body : std::string("no answer")));
            // A reply must hold exactly one row carrying a document; a row without one counts as a
            // miss and aborts the run.
            Json rows = Json::parse(reply->body);
            if (rows.size() != 1 || !rows[0].contains("document"))
                throw std::runtime_error("the lookup did not find its pass");
            if (q >= 50) // the first queries warm caches and connections
                millis.push_back(elapsed);
        }
        // Sorting serves the percentiles and makes back() the maximum.
        std::sort(millis.begin(), millis.end());
        double sum = 0;
        for (double m : millis)
            sum += m;
        std::printf("seeded %d passes across %d accounts in %.1f s\n", kPasses, kAccounts,
                    seedSeconds);
        std::printf("runQuery userId == A AND redemptionValue == R, %d queries over loopback:\n",
                    queries);
        std::printf("  p50 %.3f ms   p95 %.3f ms   p99 %.3f ms   mean %.3f ms   max %.3f ms\n",
                    percentile(millis, 0.50), percentile(millis, 0.95), percentile(millis, 0.99),
                    sum / static_cast<double>(millis.size()), millis.back());
    } catch (const std::exception &error) {
        std::cerr << "bench_devserver_query: " << error.what() << "\n";
        rc = 1;
    }
    // Stops the server and waits for it before deleting the folder it writes to.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return rc;
}
