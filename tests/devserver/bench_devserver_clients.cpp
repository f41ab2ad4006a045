// Throughput benchmark of the local backend under several clients (not a test): one account's
// login reads documents and query pages, and commits writes, from 1 and from 8 client threads
// at once, each over its own kept-alive loopback connection, for a few seconds each, and prints
// the requests per second and the processor cores the server kept busy; then the administrator
// lists a collection of 20,000 documents ten at a time and prints p50 / p95 of a page.
//
//   bench_devserver_clients [seconds]      (default 3 seconds per figure)
//
// KIVORA_BENCH_DEVSERVER names another build of the server, to compare two of them.
#include "bench_server.h"
#include "bench_values.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// Member documents d0 to d1999; get reads and commit overwrites one chosen at random in this
// range.
constexpr int kMembers = 2000;
constexpr int kListed = 20000;
// Writes per seeding commit: 2000 members take 4 commits, 20000 listed documents take 40.
constexpr int kBatch = 500;

struct Login
{
    std::string uid;
    // Bearer header built from the sign-up's idToken, sent on every request made as the account.
    httplib::Headers auth;
};

Login signUp(httplib::Client &client)
{
    const Json body = {{"email", "clients@example.com"}, {"password", "bench-secret"}};
    auto reply = client.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=bench-key",
                             body.dump(), "application/json");
    // Either no reply or any status other than 200 stops the benchmark with an exception.
    if (!reply || reply->status != 200)
        throw std::runtime_error("sign-up failed");
    const Json login = Json::parse(reply->body);
    return {login["localId"].get<std::string>(),
            {{"Authorization", "Bearer " + login["idToken"].get<std::string>()}}};
}

void seed(httplib::Client &client, const std::string &collection, int count,
          const std::function<Json(int)> &fields)
{
    const httplib::Headers admin = {{"Authorization", "Bearer owner"}};
    // Batches of up to kBatch. With count 2000, first runs 0, 500, 1000, 1500, and the inner bound
    // min(count, first+kBatch) ends the last batch at d1999.
    for (int first = 0; first < count; first += kBatch) {
        Json writes = Json::array();
        for (int i = first; i < std::min(count, first + kBatch); ++i)
            writes.push_back({{"update",
                               {{"name", kRoot + "/" + collection + "/d" + std::to_string(i)},
                                {"fields", fields(i)}}}});
        auto reply = client.Post("/v1/" + kRoot + ":commit", admin, Json{{"writes", writes}}.dump(),
                                 "application/json");
        if (!reply || reply->status != 200)
            throw std::runtime_error("seeding commit failed");
    }
}

// One client's request: true when the server answered as it should.
using Request = std::function<bool(httplib::Client &, std::mt19937 &)>;

struct Rate
{
    double perSecond = 0;
    double serverCores = 0; // processor time the server used, per second of the run
};

// Requests per second of `clients` threads sending `request` for `seconds`.
Rate rate(const Server &server, int clients, double seconds, const Request &request)
{
    const int port = server.port;
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60, 0);
            // Seeded with c+1, so each thread's sequence of random members is the same on every
            // run.
            std::mt19937 random(static_cast<unsigned>(c + 1));
            long mine = 0;
            while (!stop) {
                if (request(client, random))
                    ++mine;
                else
                    ++failed;
            }
            // Added once per thread at the end, so the shared atomic is not touched per request.
            done += mine;
        });
    }
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds(server.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // Read right after stop is set and before the threads are joined, so work still in flight is
    // partly outside the CPU figure.
    const double cpu = cpuSeconds(server.pid) - cpuStart;
    for (std::thread &t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Any failed request aborts the whole benchmark rather than skewing the rate.
    if (failed > 0)
        throw std::runtime_error(std::to_string(failed.load()) + " requests failed");
    // Requests are divided by the measured elapsed time, including the join, and CPU by the
    // nominal seconds. For example, 30000 requests in 3.0 s give 10000/s, and 6 s of server CPU
    // gives 2 cores.
    return {static_cast<double>(done.load()) / elapsed, cpu / seconds};
}

} // namespace

int main(int argc, char **argv)
{
    // Clamped to at least 0.5 s, so a non-numeric argument, which atof reads as 0, also gives 0.5.
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char pattern[] = "/tmp/kivora-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) {
        std::cerr << "cannot create a data folder\n";
        return 1;
    }
    Server server = startServer(dir, {"--test-faults"});
    int rc = 0;
    try {
        httplib::Client client("127.0.0.1", server.port);
        client.set_keep_alive(true);
        // The seeding commits send up to 500 writes each and use this client's 120 s read timeout.
        client.set_read_timeout(120, 0);
        const Login login = signUp(client);
        // created rises with i, so the query's newest-first order has a single defined order.
        seed(client, "members", kMembers, [&](int i) {
            return Json{{"userId", text(login.uid)},
                        {"name", text("Member " + std::to_string(i))},
                        {"email", text("m" + std::to_string(i) + "@example.com")},
                        {"created", integer(1700000000000LL + i)}};
        });
        seed(client, "listed", kListed, [&](int i) {
            return Json{{"userId", text(login.uid)}, {"n", integer(i)}};
        });

        const std::string documents = "/v1/" + kRoot + "/";
        const Request get = [&](httplib::Client &c, std::mt19937 &random) {
            const int i = static_cast<int>(random() % kMembers);
            auto reply = c.Get(documents + "members/d" + std::to_string(i), login.auth);
            return reply && reply->status == 200;
        };
        // Serialised once and reused by every query request: the login's members, newest first, 20
        // at a time.
        const std::string page = Json{
            {"structuredQuery",
             {{"from", {{{"collectionId", "members"}}}},
              {"where",
               {{"fieldFilter",
                 {{"field", {{"fieldPath", "userId"}}},
                  {"op", "EQUAL"},
                  {"value", text(login.uid)}}}}},
              {"orderBy", {{{"field", {{"fieldPath", "created"}}}, {"direction", "DESCENDING"}}}},
              {"limit", 20}}}}.dump();
        const Request query = [&](httplib::Client &c, std::mt19937 &) {
            auto reply = c.Post("/v1/" + kRoot + ":runQuery", login.auth, page, "application/json");
            return reply && reply->status == 200;
        };
        std::atomic<long> written{0};
        const Request commit = [&](httplib::Client &c, std::mt19937 &random) {
            // The shared counter gives every commit a distinct name across threads. created wraps
            // with n % kMembers, and the target document is random, so commits may overwrite each
            // other.
            const long n = written++;
            const Json write = {
                {"update",
                 {{"name", kRoot + "/members/d" + std::to_string(random() % kMembers)},
                  {"fields",
                   {{"userId", text(login.uid)},
                    {"name", text("Member " + std::to_string(n))},
                    {"created", integer(1700000000000LL + n % kMembers)}}}}}};
            auto reply = c.Post("/v1/" + kRoot + ":commit", login.auth,
                                Json{{"writes", {write}}}.dump(), "application/json");
            return reply && reply->status == 200;
        };
        std::printf("one account, %d members; requests per second over loopback, %.1f s each:\n",
                    kMembers, seconds);
        for (const auto &[what, request] :
             {std::pair<const char *, const Request &>{"get a member", get},
              {"query a page of 20", query},
              {"commit one write", commit}}) {
            // The warm-up run's figures are discarded.
            rate(server, 8, 0.5, request); // warms caches and the server's connections
            const Rate one = rate(server, 1, seconds, request);
            const Rate eight = rate(server, 8, seconds, request);
            std::printf("  %-20s 1 client %7.0f/s (%.1f cores)   8 clients %7.0f/s (%.1f cores)"
                        "   x%.2f\n",
                        what, one.perSecond, one.serverCores, eight.perSecond, eight.serverCores,
                        eight.perSecond / one.perSecond);
        }

        const httplib::Headers admin = {{"Authorization", "Bearer owner"}};
        std::vector<double> millis;
        std::string token;
        // 22 pages are read, and the first two are excluded as warm-up, leaving 20 timings. 220
        // documents never exhaust the 20000 listed.
        for (int r = 0; r < 22; ++r) {
            std::string path = documents + "listed?pageSize=10";
            if (!token.empty())
                path += "&pageToken=" + token;
            const auto start = Clock::now();
            auto reply = client.Get(path, admin);
            const double elapsed =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!reply || reply->status != 200)
                throw std::runtime_error("listing failed");
            const Json out = Json::parse(reply->body);
            // Every page must hold exactly ten documents, which holds as long as the listing does
            // not reach its end.
            if (!out.contains("documents") || out["documents"].size() != 10)
                throw std::runtime_error("a listed page did not have ten documents");
            // A missing token becomes empty, and the next request then starts again from the first
            // page.
            token = out.value("nextPageToken", std::string());
            if (r >= 2)
                millis.push_back(elapsed);
        }
        std::sort(millis.begin(), millis.end());
        std::printf("list %d documents ten at a time, the first 20 pages:\n"
                    "  p50 %9.3f ms   p95 %9.3f ms\n",
                    kListed, percentile(millis, 0.50), percentile(millis, 0.95));
    } catch (const std::exception &error) {
        std::cerr << "bench_devserver_clients: " << error.what() << "\n";
        rc = 1;
    }
    // Reached after success or a caught exception. The server is stopped and reaped before its
    // data folder is removed.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return rc;
}
