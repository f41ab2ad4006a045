/*
 * Keeps countdowns of injected failures, keyed by collection id or API path. A test arms them over
 * HTTP and request handlers use them up one at a time. handle checks a whole POST body into local
 * maps first, then merges them into the shared maps under _mutex, replacing only the entries the
 * request names. Each take method locks the same mutex, so arming and using up never interleave,
 * and it decrements one counter only when it reports a fault. A counter at zero or below, or a
 * name never armed, lets the call proceed normally.
 */
#include "test_faults.h"

#include "api_error.h"
#include "json_check.h"
#include "resource_names.h"

namespace devserver {

namespace {

// Returns the fault's "count" and rejects a missing, non-integer or negative one. A count of 0 is
// allowed; once stored it disarms, because take refuses counts at or below zero.
long long armedCount(const Json &fault, const std::string &what)
{
    const Json *count = JsonCheck::find(fault, "count");
    if (!count || !count->is_number_integer() || count->get<long long>() < 0)
        throw ApiError::invalidArgument(what + " needs a count of 0 or more.");
    return count->get<long long>();
}

// Returns the string under key and rejects a missing, non-string or empty value; the key name goes
// into the error so the client sees which field was wrong.
std::string armedText(const Json &fault, const char *key, const std::string &what)
{
    const Json *value = JsonCheck::find(fault, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        throw ApiError::invalidArgument(what + " needs a " + key + ".");
    return value->get<std::string>();
}

} // namespace

bool TestFaults::handles(const std::string &path) const
{
    return path == kPath;
}

void TestFaults::handle(const httplib::Request &request, httplib::Response &response)
{
    // Any other method on this path is reported as not found rather than as a bad request.
    if (request.method != "POST")
        throw ApiError::notFound("Not Found");
    Json body = JsonCheck::parseBody(request.body);
    JsonCheck::object(body, "request");
    JsonCheck::knownKeys(body, {"failQueries", "denyQueries", "failAggregations",
                                "denyAggregations", "failCommits", "denyCommits", "passApiStatus"},
                         "request");
    // An empty object would pass the key check yet arm nothing, so it is refused with the list of
    // accepted keys.
    if (body.empty())
        throw ApiError::invalidArgument(
            "Give failQueries, denyQueries, failAggregations, denyAggregations, failCommits, "
            "denyCommits or passApiStatus.");
    // Everything is checked before anything is armed, so a refused request arms nothing.
    std::map<std::string, long long> queries, denials, aggregations, aggregationDenials, commits,
        commitDenials;
    std::map<std::string, PassApiFault> passApi;
    for (auto &[key, fault] : body.items()) {
        JsonCheck::object(fault, key);
        if (key == "passApiStatus") {
            std::string path = armedText(fault, "path", key);
            const Json *status = JsonCheck::find(fault, "status");
            // rfind from position 0 is a prefix test: "/api/pass" passes, while "/other/api/" does
            // not.
            if (path.rfind("/api/", 0) != 0)
                throw ApiError::invalidArgument(key + " needs a path starting with /api/.");
            if (!status || !status->is_number_integer() || status->get<int>() < 100 ||
                status->get<int>() > 599)
                throw ApiError::invalidArgument(key + " needs an HTTP status.");
            // The status is read only after the range check above; a count of 0 stores an entry
            // that takePassApiStatus treats as disarmed.
            passApi[path] = PassApiFault{status->get<int>(), armedCount(fault, key)};
            continue;
        }
        std::string collection = armedText(fault, "collection", key);
        // The ternary below picks the target map by key; its last branch takes failCommits, since
        // every other key listed to knownKeys is matched earlier.
        long long count = armedCount(fault, key);
        (key == "failQueries"        ? queries
         : key == "denyQueries"      ? denials
         : key == "failAggregations" ? aggregations
         : key == "denyAggregations" ? aggregationDenials
         : key == "denyCommits"      ? commitDenials
                                     : commits)[collection] = count;
    }
    {
        // Only the collections and paths named in this request are overwritten; anything armed
        // earlier under other names stays as it was.
        std::lock_guard lock(_mutex);
        for (auto &[k, v] : queries)
            _queryFailures[k] = v;
        for (auto &[k, v] : denials)
            _queryDenials[k] = v;
        for (auto &[k, v] : aggregations)
            _aggregationFailures[k] = v;
        for (auto &[k, v] : aggregationDenials)
            _aggregationDenials[k] = v;
        for (auto &[k, v] : commits)
            _commitFailures[k] = v;
        for (auto &[k, v] : commitDenials)
            _commitDenials[k] = v;
        for (auto &[k, v] : passApi)
            _passApiFaults[k] = v;
    }
    HttpRouter::sendJson(response, 200, Json::object());
}

bool TestFaults::take(std::map<std::string, long long> &armed, const std::string &key)
{
    auto it = armed.find(key);
    // A missing key and a spent counter both mean no fault; the counter is decremented only while
    // positive, so it never goes below zero.
    if (it == armed.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

bool TestFaults::takeQueryFailure(const std::string &collectionId)
{
    std::lock_guard lock(_mutex);
    return take(_queryFailures, collectionId);
}

bool TestFaults::takeQueryDenial(const std::string &collectionId)
{
    std::lock_guard lock(_mutex);
    return take(_queryDenials, collectionId);
}

bool TestFaults::takeAggregationFailure(const std::string &collectionId)
{
    std::lock_guard lock(_mutex);
    return take(_aggregationFailures, collectionId);
}

bool TestFaults::takeAggregationDenial(const std::string &collectionId)
{
    std::lock_guard lock(_mutex);
    return take(_aggregationDenials, collectionId);
}

TestFaults::CommitFault TestFaults::takeCommitFault(const std::vector<std::string> &documentPaths)
{
    std::lock_guard lock(_mutex);
    // Paths are checked in order and the first whose collection has an armed fault decides, with a
    // denial taking precedence over an outage for the same collection. At most one counter is used
    // per call. Example: for "passes/p1" then "scans/s1" with only scans armed to fail, passes
    // matches nothing and scans gives Unavailable.
    for (const std::string &path : documentPaths) {
        // Reduces the document path to the collection id that the armed maps are keyed by.
        const std::string collection = ResourceNames::lastSegment(ResourceNames::collectionOf(path));
        if (take(_commitDenials, collection))
            return CommitFault::Denied;
        if (take(_commitFailures, collection))
            return CommitFault::Unavailable;
    }
    return CommitFault::None;
}

int TestFaults::takePassApiStatus(const std::string &path)
{
    std::lock_guard lock(_mutex);
    auto it = _passApiFaults.find(path);
    // Unlike take, this returns a status rather than a flag, with 0 meaning no fault; an entry
    // disarmed with count 0 lands here too.
    if (it == _passApiFaults.end() || it->second.count <= 0)
        return 0;
    --it->second.count;
    return it->second.status;
}

} // namespace devserver
