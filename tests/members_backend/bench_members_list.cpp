// Members list benchmark of the local backend (not a test). For each size it seeds one account
// with that many members over four templates, beside 5,000 members of other accounts, and times
// over loopback the calls the members page makes: the live first page (userId == A, newest
// "created" first, 10), a further page after a cursor, the count, another client's new member
// showing on the first page (its write, then the first page), and a search for a word with the
// account's and a template's facets. Prints p50 / p95 per call and size.
//
//   bench_members_list [sizes...] [--queries N]     (default sizes 1000 10000 100000, N 200)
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
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using bench::kRoot;
using bench::text;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Half of kOthers is seeded before the owner's members and half after, so the owner's created
// values sit between other accounts' values.
constexpr int kOthers = 5000;
// Members are written in commits of this many, e.g. a size of 1200 gives commits of 500, 500 and
// 200.
constexpr int kBatch = 500;
// Member i gets surname i % 10, so each surname matches one member in ten.
const char *kSurnames[] = {"Horvat", "Kovac", "Babic", "Maric", "Juric",
                           "Novak", "Kovacic", "Knezevic", "Vukovic", "Markovic"};

// templateId is i % 4, which spreads members over four templates, and created is a decimal string
// inside integerValue, as the store's JSON expects.
Json member(const std::string &account, int i, long long created)
{
    return {{"name", text("Member" + std::to_string(i) + " " + kSurnames[i % 10])},
            {"email", text("member" + std::to_string(i) + "@example.com")},
            {"phone", text("+38591" + std::to_string(1000000 + i))},
            {"templateId", text("t" + std::to_string(i % 4))},
            {"userId", text(account)},
            {"created", {{"integerValue", std::to_string(created)}}}};
}

class Bench {
public:
    // Keep-alive reuses one loopback connection for all calls, nodelay sends small requests
    // without delay, and replies may take up to 300 s (for example, large seeding commits).
    Bench(int port) : _client("127.0.0.1", port)
    {
        _client.set_keep_alive(true);
        _client.set_tcp_nodelay(true);
        _client.set_read_timeout(300, 0);
    }

    // Signs up a login and makes it the one the following calls use; returns its account id.
    // Each account's members are written by its own login, as the store's rules require.
    struct Login
    {
        std::string uid;
        httplib::Headers auth;
    };
    Login signUp(const std::string &email)
    {
        // The local server answers the identity sign-up path, and the reply carries the idToken
        // and localId read below.
        auto reply = _client.Post(
            "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=bench-key",
            Json{{"email", email}, {"password", "bench-secret"}}.dump(), "application/json");
        if (!reply || reply->status != 200)
            throw std::runtime_error("sign-up failed");
        const Json login = Json::parse(reply->body);
        // As a side effect, the new login becomes the one used by store() and the other calls that
        // follow.
        _auth = {{"Authorization", "Bearer " + login["idToken"].get<std::string>()}};
        return {login["localId"].get<std::string>(), _auth};
    }
    void use(const Login &login) { _auth = login.auth; }

    // Throws on a missing reply or any status other than 200, and includes the reply body in the
    // message when there is one.
    Json post(const std::string &path, const Json &body, const httplib::Headers &headers)
    {
        auto reply = _client.Post(path, headers, body.dump(), "application/json");
        if (!reply || reply->status != 200)
            throw std::runtime_error(path + " failed: " + (reply ? reply->body : "no answer"));
        return Json::parse(reply->body);
    }
    // Posts to "/v1/<root>:<method>", e.g. "commit", "runQuery" or "runAggregationQuery", with the
    // current login's headers.
    Json store(const std::string &method, const Json &body)
    {
        return post("/v1/" + kRoot + ":" + method, body, _auth);
    }

    // Ids are "<account>-<i>", and clock is incremented before every member and shared across
    // calls, so created values rise strictly over all the accounts seeded.
    void seed(const std::string &account, int first, int count, long long &clock)
    {
        for (int start = first; start < first + count; start += kBatch) {
            Json writes = Json::array();
            for (int i = start; i < std::min(first + count, start + kBatch); ++i)
                writes.push_back({{"update",
                                   {{"name", kRoot + "/members/" + account + "-" + std::to_string(i)},
                                    {"fields", member(account, i, ++clock)}}}});
            store("commit", {{"writes", writes}});
        }
    }

    // Newest-first, 10 at a time; with a cursor, "before": false starts the page just after the
    // cursor's created value.
    Json firstPage(const std::string &account, const Json &startAfter = Json())
    {
        Json query = {{"from", {{{"collectionId", "members"}}}},
                      {"where",
                       {{"fieldFilter", {{"field", {{"fieldPath", "userId"}}},
                                         {"op", "EQUAL"},
                                         {"value", text(account)}}}}},
                      {"orderBy", {{{"field", {{"fieldPath", "created"}}},
                                    {"direction", "DESCENDING"}}}},
                      {"limit", 10}};
        // A null startAfter, which is the default, means no cursor and therefore the first page.
        if (!startAfter.is_null())
            query["startAt"] = {{"values", startAfter}, {"before", false}};
        Json rows = store("runQuery", {{"structuredQuery", query}});
        Json docs = Json::array();
        // runQuery returns one row per result, and rows without a "document" are skipped.
        for (Json &row : rows)
            if (row.contains("document"))
                docs.push_back(std::move(row["document"]));
        return docs;
    }

    // The count comes back under the alias "n" as a decimal string, which stoll converts.
    long long count(const std::string &account)
    {
        Json body = {{"structuredAggregationQuery",
                      {{"structuredQuery",
                        {{"from", {{{"collectionId", "members"}}}},
                         {"where",
                          {{"fieldFilter", {{"field", {{"fieldPath", "userId"}}},
                                            {"op", "EQUAL"},
                                            {"value", text(account)}}}}}}},
                       {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}};
        Json rows = store("runAggregationQuery", body);
        return std::stoll(
            rows[0]["result"]["aggregateFields"]["n"]["integerValue"].get<std::string>());
    }

    // The account's search key, which the server issues into the account's document once
    // the account writes it.
    std::string searchKey(const std::string &account)
    {
        // The updateMask limits the write to displayName, so the searchKey field the server put in
        // the account document is kept.
        Json write = {
            {"update",
             {{"name", kRoot + "/users/" + account}, {"fields", {{"displayName", text("Bench")}}}}},
            {"updateMask", {{"fieldPaths", Json::array({"displayName"})}}}};
        store("commit", {{"writes", Json::array({write})}});
        auto reply = _client.Get("/v1/" + kRoot + "/users/" + account, _auth);
        if (!reply || reply->status != 200)
            throw std::runtime_error("no account document");
        return Json::parse(reply->body)["fields"]["searchKey"]["stringValue"];
    }

    Json search(const std::string &account, const std::string &query)
    {
        // The key is fetched once, on the first search, and reused for every later search made by
        // this Bench.
        if (_searchKey.empty())
            _searchKey = searchKey(account);
        // Uses the search service's query protocol; the facet filters restrict hits to this
        // account's members of template t0.
        return post("/1/indexes/members/query",
                    {{"query", query},
                     {"facetFilters", {"userId:" + account, "templateId:t0"}},
                     {"clickAnalytics", true}},
                    {{"X-Algolia-Application-Id", "bench"}, {"X-Algolia-API-Key", _searchKey}});
    }

private:
    httplib::Client _client;
    httplib::Headers _auth;
    std::string _searchKey;
};

// millis is taken by value, so sorting it for the percentiles leaves the caller's samples
// unchanged.
void report(const char *what, int size, std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    std::printf("  %-34s %7d members   p50 %8.3f ms   p95 %8.3f ms\n", what, size,
                bench::percentile(millis, 0.50), bench::percentile(millis, 0.95));
}

// r runs from -5, so 5 warm-up calls go untimed; e.g. runs 200 makes 205 calls and keeps 200
// samples, and the call sees negative r only while warming up.
std::vector<double> timed(int runs, const std::function<void(int)> &call)
{
    std::vector<double> millis;
    for (int r = -5; r < runs; ++r) { // the first calls warm caches and the connection
        const auto start = Clock::now();
        call(r);
        if (r >= 0)
            millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return millis;
}

void runSize(int size, int runs)
{
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kivora-bench-members-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir)
        throw std::runtime_error("cannot create a data folder");
    bench::Server server = bench::startServer(dir);
    try {
        Bench b(server.port);
        // The shared clock starts here: the first other account gets created
        // 1767225600001..1767225602500, and owner member i gets 1767225602501 + i.
        long long clock = 1767225600000LL;
        const auto seedStart = Clock::now();
        const Bench::Login others = b.signUp("others@example.com");
        b.seed(others.uid, 0, kOthers / 2, clock);
        const Bench::Login owner = b.signUp("bench@example.com");
        const std::string &account = owner.uid;
        b.seed(account, 0, size, clock);
        const Bench::Login others2 = b.signUp("others2@example.com");
        b.seed(others2.uid, 0, kOthers / 2, clock);
        b.use(owner);
        std::printf("seeded %d members (and %d of other accounts) in %.1f s\n", size, kOthers,
                    std::chrono::duration<double>(Clock::now() - seedStart).count());
        // Checks that seeding finished before anything is timed.
        if (b.count(account) != size)
            throw std::runtime_error("the count is wrong");

        report("first page", size, timed(runs, [&](int) {
                   if (b.firstPage(account).size() != 10)
                       throw std::runtime_error("short first page");
               }));
        std::mt19937 random(7);
        std::uniform_int_distribution<int> depth(10, size - 1);
        report("further page (cursor at random depth)", size, timed(runs, [&](int) {
                   // This is the created value of owner member d; e.g. d = 10 gives 1767225602511,
                   // and the descending page after it holds members 9 down to 0.
                   const long long created = 1767225600000LL + kOthers / 2 + depth(random) + 1;
                   Json cursor = {{{"integerValue", std::to_string(created)}}};
                   if (b.firstPage(account, cursor).empty())
                       throw std::runtime_error("empty further page");
               }));
        report("count", size, timed(runs, [&](int) { b.count(account); }));
        int added = 0;
        // The first call writes id "-new-0" with created 4000000000001; that value is larger than
        // every seeded one, so the new member must lead the descending page.
        report("new member written, then first page", size, timed(runs, [&](int) {
                   const std::string id = account + "-new-" + std::to_string(added++);
                   b.store("commit", {{"writes",
                                       {{{"update", {{"name", kRoot + "/members/" + id},
                                                     {"fields", member(account, 7, 4000000000000LL + added)}}}}}}});
                   Json page = b.firstPage(account);
                   if (page[0]["name"].get<std::string>().find(id) == std::string::npos)
                       throw std::runtime_error("the new member is not first");
               }));
        report("search one member (unique word)", size, timed(runs, [&](int r) {
                   // r = -5 searches "member0", and r = 0 searches "member185" reduced modulo
                   // size.
                   b.search(account, "member" + std::to_string((r + 5) * 37 % size));
               }));
        report("search a surname (1 in 10)", size, timed(runs, [&](int) {
                   // A member matches both facets only when i is a multiple of 20 (surname i % 10
                   // and template i % 4 both 0), so 1 in 20 of the owner's members is a hit.
                   if (b.search(account, "horvat")["hits"].empty())
                       throw std::runtime_error("no hits");
               }));
    } catch (...) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        std::filesystem::remove_all(dir);
        throw;
    }
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering makes each result line appear as soon as it is printed, even when output is
    // piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes;
    int runs = 200;
    for (int i = 1; i < argc; ++i) {
        // "--queries N" sets the timed runs per call, and every other argument is read as a size
        // with atoi.
        if (std::string(argv[i]) == "--queries" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    try {
        for (int size : sizes)
            runSize(size, runs);
    } catch (const std::exception &error) {
        std::cerr << "bench_members_list: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
