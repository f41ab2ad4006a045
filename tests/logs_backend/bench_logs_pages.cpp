// Entry logs and employee sessions benchmark of the local backend (not a test). It times over
// loopback the queries the desk's log pages send, as they send them: an entry logs page (the
// events stored in milliseconds, newest first, 10, filled up from the events stored in seconds
// when short) for a period, with and without a location, a further page after a cursor, and an
// employee's sessions page (5), its count and its totals (pages of 1,000). Two sizes: the demo
// business (--seed-demo, signed in as its owner), and one account with N scan events over a
// year at four locations and an employee with 3,000 sessions, beside two accounts of N / 5
// events each. Prints p50 / p95 per page.
//
//   bench_logs_pages [N] [--queries Q]     (default N 100000, Q 200)
#include "bench_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using bench::timed;

// A scanTime at or below this is treated as seconds, and one above it as milliseconds; the two
// queries of an entry logs page split at this value.
constexpr long long kSecondsLimit = 1000000000000LL;
// Milliseconds in a day.
constexpr long long kDay = 86400000LL;
// Writes per commit request.
constexpr int kBatch = 500;
// Sessions seeded for each account's employee.
constexpr int kSessions = 3000;

Json text(const std::string &v)
{
    return Json{{"stringValue", v}};
}

// Integers are sent as decimal strings in `integerValue`, the form the queries compare against.
Json integer(long long v)
{
    return Json{{"integerValue", std::to_string(v)}};
}

Json fieldFilter(const std::string &field, const char *op, const Json &value)
{
    return {{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", value}}}};
}

// One keep-alive HTTP connection to the local backend on loopback. signIn stores a bearer header
// that every later store call sends, so calls act as whoever signed in last. Every request is a
// POST that throws on any status other than 200.
class Client
{
public:
    Client(int port, std::string project, std::string key)
        : _http("127.0.0.1", port)
        , _project(std::move(project))
        , _key(std::move(key))
    {
        // Keep-alive and no Nagle delay keep reconnects and small-packet waits out of the timings;
        // the 300 s read timeout leaves room for large commits.
        _http.set_keep_alive(true);
        _http.set_tcp_nodelay(true);
        _http.set_read_timeout(300, 0);
    }

    std::string root() const { return "projects/" + _project + "/databases/(default)/documents"; }

    // Signs in (or up) and makes the login the one the following calls use; gives its uid.
    std::string signIn(const std::string &email, const std::string &password, bool signUp)
    {
        // Identity and document calls both go to the one loopback server, with the identity host
        // as part of the path; signUp creates the account.
        const Json login =
            post(std::string("/identitytoolkit.googleapis.com/v1/accounts:") +
                     (signUp ? "signUp" : "signInWithPassword") + "?key=" + _key,
                 {{"email", email}, {"password", password}, {"returnSecureToken", true}}, {});
        // Replaces any earlier login, so a later signIn switches the account that queries run as.
        _auth = {{"Authorization", "Bearer " + login["idToken"].get<std::string>()}};
        return login["localId"].get<std::string>();
    }

    Json store(const std::string &method, const Json &body)
    {
        return post("/v1/" + root() + ":" + method, body, _auth);
    }

    // Callers call this after each pushed write with `force` false, and once with `force` true at
    // the end. With 1,200 writes, this sends 500, 500, then the remaining 200.
    void commit(Json &writes, bool force)
    {
        if (writes.size() >= kBatch || (force && !writes.empty())) {
            store("commit", {{"writes", writes}});
            writes = Json::array();
        }
    }

    // An update write naming the full document path.
    Json write(const std::string &path, Json fields)
    {
        return {{"update", {{"name", root() + "/" + path}, {"fields", std::move(fields)}}}};
    }

    Json documents(const Json &query)
    {
        Json docs = Json::array();
        // Reply rows without a document are skipped, so a query that matches nothing gives an
        // empty array.
        for (Json &row : store("runQuery", {{"structuredQuery", query}}))
            if (row.contains("document"))
                docs.push_back(std::move(row["document"]));
        return docs;
    }

    long long count(const Json &query)
    {
        // The count comes back under the alias "n", as a decimal string in the first row.
        Json body = {{"structuredAggregationQuery",
                      {{"structuredQuery", query},
                       {"aggregations", {{{"alias", "n"}, {"count", Json::object()}}}}}}};
        Json rows = store("runAggregationQuery", body);
        return std::stoll(
            rows[0]["result"]["aggregateFields"]["n"]["integerValue"].get<std::string>());
    }

private:
    Json post(const std::string &path, const Json &body, const httplib::Headers &headers)
    {
        auto reply = _http.Post(path, headers, body.dump(), "application/json");
        if (!reply || reply->status != 200)
            throw std::runtime_error(path + " failed: " + (reply ? reply->body : "no answer"));
        return Json::parse(reply->body);
    }

    httplib::Client _http;
    std::string _project;
    std::string _key;
    httplib::Headers _auth;
};

// An ordered query with `filters` ANDed, newest first by `orderField`.
Json ordered(const char *collection, Json filters, const char *orderField, int limit)
{
    Json query = {
        {"from", {{{"collectionId", collection}}}},
        {"where", {{"compositeFilter", {{"op", "AND"}, {"filters", std::move(filters)}}}}},
        {"orderBy", {{{"field", {{"fieldPath", orderField}}}, {"direction", "DESCENDING"}}}}};
    // A limit of 0 or less sends no limit.
    if (limit > 0)
        query["limit"] = limit;
    return query;
}

Json after(const Json &doc, const char *orderField)
{
    // A cursor made of the document's order value and its name; `before` false starts just after
    // that document, as a next page needs.
    return {{"values", {doc["fields"][orderField], {{"referenceValue", doc["name"]}}}},
            {"before", false}};
}

// One entry logs page as the desk reads it: the millisecond events of [start, end] (start 0: no
// start), then, when that is short, the second events. Gives the page's documents.
Json entryLogsPage(Client &c, const std::string &account, const std::string &location,
                   long long start, long long end, const Json &cursor)
{
    // The account filter, plus the location filter when one is given, is shared by the millisecond
    // and second queries.
    Json base = Json::array({fieldFilter("userId", "EQUAL", text(account))});
    if (!location.empty())
        base.push_back(fieldFilter("locationId", "EQUAL", text(location)));
    Json ms = base;
    // The lower bound is never below kSecondsLimit + 1, so this query sees only millisecond
    // events; a start of 0 becomes kSecondsLimit + 1.
    ms.push_back(fieldFilter("scanTime", "GREATER_THAN_OR_EQUAL",
                             integer(std::max(start, kSecondsLimit + 1))));
    ms.push_back(fieldFilter("scanTime", "LESS_THAN_OR_EQUAL", integer(end)));
    Json query = ordered("scan_events", ms, "scanTime", 10);
    if (!cursor.is_null())
        query["startAt"] = cursor;
    Json docs = c.documents(query);
    // A short page is filled up from the second events; 7 millisecond documents leave a limit of
    // 3.
    if (docs.size() < 10) {
        Json seconds = base;
        // The end is converted to seconds and capped at kSecondsLimit. For example, 1782900000000
        // ms becomes 1782900000 s.
        seconds.push_back(fieldFilter("scanTime", "LESS_THAN_OR_EQUAL",
                                      integer(std::min(end / 1000, kSecondsLimit))));
        if (start > 0)
            seconds.push_back(
                fieldFilter("scanTime", "GREATER_THAN_OR_EQUAL", integer((start + 999) / 1000)));
        for (Json &doc : c.documents(
                 ordered("scan_events", seconds, "scanTime", 10 - static_cast<int>(docs.size()))))
            docs.push_back(std::move(doc));
    }
    return docs;
}

Json sessionsFilters(const std::string &member, long long start, long long end)
{
    return Json::array({fieldFilter("memberId", "EQUAL", text(member)),
                        fieldFilter("loginTime", "GREATER_THAN_OR_EQUAL", integer(start)),
                        fieldFilter("loginTime", "LESS_THAN_OR_EQUAL", integer(end))});
}

// Sorted first, since the percentiles are read from the sorted times.
void report(const std::string &what, std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    std::printf("  %-46s p50 %8.3f ms   p95 %8.3f ms\n", what.c_str(),
                bench::percentile(millis, 0.50), bench::percentile(millis, 0.95));
}

struct Account
{
    std::string uid;
    std::vector<std::string> locations;
    std::string employee;
};

// The pages of one account, `now` being the newest event's time.
void measure(Client &c, const Account &a, long long now, int runs)
{
    const struct
    {
        const char *name;
        long long start;
    } periods[] = {{"today", now - now % kDay}, {"last 30 days", now - 30 * kDay}, {"all time", 0}};
    for (const auto &period : periods) {
        for (const std::string &location : {std::string(), a.locations.front()}) {
            const std::string label = std::string("entry logs, ") + period.name +
                                      (location.empty() ? "" : ", one location");
            // The last document of a timed first page becomes the cursor for the next-page timing;
            // with no documents, the next page is skipped.
            Json last;
            report(label + ": first page", timed(runs, [&](int) {
                       Json page = entryLogsPage(c, a.uid, location, period.start, now, Json());
                       if (!page.empty())
                           last = page.back();
                   }));
            if (last.is_null())
                continue;
            report(label + ": next page", timed(runs, [&](int) {
                       entryLogsPage(c, a.uid, location, period.start, now,
                                     after(last, "scanTime"));
                   }));
        }
    }
    const long long start = now - 30 * kDay;
    Json sessions = sessionsFilters(a.employee, start, now);
    Json lastSession;
    report("employee sessions, last 30 days: page", timed(runs, [&](int) {
               Json page = c.documents(ordered("employee_sessions", sessions, "loginTime", 5));
               if (!page.empty())
                   lastSession = page.back();
           }));
    if (!lastSession.is_null())
        report("employee sessions, last 30 days: next page", timed(runs, [&](int) {
                   Json query = ordered("employee_sessions", sessions, "loginTime", 5);
                   query["startAt"] = after(lastSession, "loginTime");
                   c.documents(query);
               }));
    report("employee sessions, last 30 days: count", timed(runs, [&](int) {
               Json query = {
                   {"from", {{{"collectionId", "employee_sessions"}}}},
                   {"where", {{"compositeFilter", {{"op", "AND"}, {"filters", sessions}}}}}};
               c.count(query);
           }));
    // Each run reads every 1,000-document page until a short one, so there are fewer runs: 200
    // becomes 51. In the seeded size, the 30 days hold 247 of the 3,000 sessions, so each run
    // reads a single page.
    report("employee sessions, last 30 days: totals", timed(runs / 4 + 1, [&](int) {
               Json cursor;
               for (;;) {
                   Json query = ordered("employee_sessions", sessions, "loginTime", 1000);
                   if (!cursor.is_null())
                       query["startAt"] = cursor;
                   Json page = c.documents(query);
                   if (page.size() < 1000)
                       break;
                   cursor = after(page.back(), "loginTime");
               }
           }));
}

void seedEvents(Client &c, const Account &a, int events, long long now, const std::string &tag)
{
    // Spreads the events evenly over a year, the newest at `now`: 100,000 events give a step of
    // 315,360 ms.
    const long long step = 365 * kDay / std::max(events, 1);
    Json writes = Json::array();
    for (int i = 0; i < events; ++i) {
        // Locations are used in turn. Ids cycle over 50 passes and members. Every seventh event,
        // from i = 0, is invalid; the tag keeps document ids of different accounts apart.
        const std::string &location = a.locations[i % a.locations.size()];
        writes.push_back(c.write("scan_events/" + tag + std::to_string(i),
                                 {{"userId", text(a.uid)},
                                  {"passId", text("p" + std::to_string(i % 50))},
                                  {"memberId", text("m" + std::to_string(i % 50))},
                                  {"locationId", text(location)},
                                  {"isValid", {{"booleanValue", i % 7 != 0}}},
                                  {"scanMode", text("desktop")},
                                  {"scanTime", integer(now - i * step)}}));
        c.commit(writes, false);
    }
    c.commit(writes, true);
}

Account seedAccount(Client &c, const std::string &email, int events, long long now)
{
    Account a;
    // Signing up also makes this account the client's login for the writes that follow.
    a.uid = c.signIn(email, "bench-secret", true);
    // Location ids are only strings derived from the uid; no location documents are written.
    for (int i = 0; i < 4; ++i)
        a.locations.push_back(a.uid + "-loc" + std::to_string(i));
    a.employee = a.uid + "-employee";
    Json writes = Json::array(
        {c.write("members/" + a.employee, {{"userId", text(a.uid)}, {"name", text("Employee")}})});
    c.commit(writes, true);
    seedEvents(c, a, events, now, a.uid + "-");
    for (int i = 0; i < kSessions; ++i) {
        // Sessions are spaced 10,512,000 ms apart over a year, each 8 hours long and ended.
        const long long login = now - i * (365 * kDay / kSessions);
        writes.push_back(c.write("employee_sessions/" + a.uid + "-s" + std::to_string(i),
                                 {{"memberId", text(a.employee)},
                                  {"loginTime", integer(login)},
                                  {"logoutTime", integer(login + 8 * 3600000LL)},
                                  {"isActive", {{"booleanValue", false}}}}));
        c.commit(writes, false);
    }
    c.commit(writes, true);
    return a;
}

struct Running
{
    bench::Server server;
    std::string dir;
    // Runs when the object goes out of scope, also when an exception leaves runDemo or runSize: it
    // stops the server, waits for it to exit, then deletes its data folder.
    ~Running()
    {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        std::filesystem::remove_all(dir);
    }
};

std::string dataDir()
{
    // mkdtemp fills in the X's of the writable array and returns it, so it is copied into a string
    // before the array goes out of scope.
    char pattern[] = "/tmp/kivora-bench-logs-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir)
        throw std::runtime_error("cannot create a data folder");
    return dir;
}

void runDemo(int runs)
{
    const std::string dir = dataDir();
    Running running{bench::startServer(dir, {"--seed-demo"}), dir};
    // The demo account's project, key and owner login are read from the server's data folder.
    std::ifstream file(dir + "/demo-account.json");
    const Json demo = Json::parse(file);
    Client c(running.server.port, demo["projectId"].get<std::string>(),
             demo["webApiKey"].get<std::string>());
    Account a;
    a.uid = c.signIn(demo["owner"]["email"].get<std::string>(),
                     demo["owner"]["password"].get<std::string>(), false);
    // No limit, so the whole set is fetched; its size is printed, and the first event gives the
    // location to measure.
    Json query = {{"from", {{{"collectionId", "scan_events"}}}},
                  {"where", fieldFilter("userId", "EQUAL", text(a.uid))}};
    const Json events = c.documents(query);
    if (events.empty())
        throw std::runtime_error("the demo has no scan events");
    a.locations.push_back(events[0]["fields"]["locationId"]["stringValue"].get<std::string>());
    const Json sessions =
        c.documents({{"from", {{{"collectionId", "employee_sessions"}}}},
                     {"where", fieldFilter("isActive", "EQUAL", {{"booleanValue", false}})}});
    if (sessions.empty())
        throw std::runtime_error("the demo has no employee session");
    a.employee = sessions[0]["fields"]["memberId"]["stringValue"].get<std::string>();
    std::printf("the demo business (%zu scan events, %zu employee sessions)\n", events.size(),
                sessions.size());
    // The demo's events are timed up to the current wall-clock time, in milliseconds.
    measure(c, a, static_cast<long long>(std::time(nullptr)) * 1000, runs);
}

void runSize(int events, int runs)
{
    const std::string dir = dataDir();
    Running running{bench::startServer(dir), dir};
    Client c(running.server.port, "bench", "bench-key");
    // A fixed now makes the seeded times, and so the periods, the same on every run.
    const long long now = 1782900000000LL;
    const auto seedStart = Clock::now();
    // Accounts of N / 5 events are seeded before and after the measured one, so its documents sit
    // among other accounts' documents.
    seedAccount(c, "others1@example.com", events / 5, now);
    const Account a = seedAccount(c, "bench@example.com", events, now);
    seedAccount(c, "others2@example.com", events / 5, now);
    // Signs back in as the measured account, since others2 was the last sign-up.
    c.signIn("bench@example.com", "bench-secret", false);
    std::printf("seeded %d scan events and %d employee sessions in one account, %d events and"
                " %d sessions in two others, in %.1f s\n",
                events, kSessions, 2 * (events / 5), 2 * kSessions,
                std::chrono::duration<double>(Clock::now() - seedStart).count());
    measure(c, a, now, runs);
}

} // namespace

int main(int argc, char **argv)
{
    // Line-buffered, so each result line appears as soon as its page is timed, even when the
    // output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int events = 100000;
    int runs = 200;
    // "--queries Q" sets the runs; any other argument is read as N.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--queries" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            events = std::atoi(argv[i]);
    }
    // Both sizes run in turn on their own servers; an error in either ends the program with status
    // 1.
    try {
        runDemo(runs);
        runSize(events, runs);
    } catch (const std::exception &error) {
        std::cerr << "bench_logs_pages: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
