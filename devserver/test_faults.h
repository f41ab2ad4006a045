#pragma once

#include "http_router.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devserver {

// Failures armed by a test, served only when the server runs with --test-faults. One POST
// /__test__/faults may carry any of these (a count of 0 disarms; a new count replaces the old):
//   {"failQueries":      {"collection": "employees", "count": 2}}
//       the next `count` runQuery calls on that collection id answer UNAVAILABLE (503);
//   {"denyQueries":      {"collection": "templates", "count": 2}}
//       the same, answering PERMISSION_DENIED (403) instead;
//   {"failAggregations": {"collection": "scanEvents", "count": 1}}
//       the same for runAggregationQuery (count, sum, avg);
//   {"denyAggregations": {"collection": "members", "count": 1}}
//       the same, answering PERMISSION_DENIED (403) instead;
//   {"failCommits":      {"collection": "scanEvents", "count": 1}}
//       the next `count` writes touching a document of that collection id (commit, create,
//       update, delete) answer UNAVAILABLE and change nothing (a commit fails whole);
//   {"denyCommits":      {"collection": "scanEvents", "count": 1}}
//       the same, answering PERMISSION_DENIED (403): a refusal that a client does not retry;
//   {"passApiStatus":    {"path": "/api/pass", "status": 500, "count": 1}}
//       the next `count` calls of that pass API path (exact, any method) answer `status`
//       with {"error": "Injected test fault"} before the API key is even read.
// Nothing else is affected.
class TestFaults : public HttpService
{
public:
    static constexpr const char *kPath = "/__test__/faults";

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

    // Each is true (and one armed failure used up) when this call is to fail.
    bool takeQueryFailure(const std::string &collectionId);
    bool takeQueryDenial(const std::string &collectionId);
    bool takeAggregationFailure(const std::string &collectionId);
    bool takeAggregationDenial(const std::string &collectionId);
    // `documentPaths` are relative paths ("passes/p1"); one fault is used up for the call.
    // Unavailable is a passing outage (a client retries it), Denied a refusal for good.
    enum class CommitFault { None, Unavailable, Denied };
    CommitFault takeCommitFault(const std::vector<std::string> &documentPaths);
    // The status to answer for this pass API path, or 0 when it is served normally.
    int takePassApiStatus(const std::string &path);

private:
    static bool take(std::map<std::string, long long> &armed, const std::string &key);

    std::mutex _mutex;
    std::map<std::string, long long> _queryFailures;
    std::map<std::string, long long> _queryDenials;
    std::map<std::string, long long> _aggregationFailures;
    std::map<std::string, long long> _aggregationDenials;
    std::map<std::string, long long> _commitFailures;
    std::map<std::string, long long> _commitDenials;
    struct PassApiFault
    {
        int status = 0;
        long long count = 0;
    };
    std::map<std::string, PassApiFault> _passApiFaults;
};

} // namespace devserver
