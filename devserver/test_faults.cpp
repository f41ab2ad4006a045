#include "test_faults.h"

#include "api_error.h"
#include "json_check.h"

namespace devserver {

bool TestFaults::handles(const std::string &path) const
{
    return path == kPath;
}

void TestFaults::handle(const httplib::Request &request, httplib::Response &response)
{
    if (request.method != "POST")
        throw ApiError::notFound("Not Found");
    Json body = JsonCheck::parseBody(request.body);
    JsonCheck::object(body, "request");
    const Json *queries = JsonCheck::find(body, "failQueries");
    const Json *collection =
        queries && queries->is_object() ? JsonCheck::find(*queries, "collection") : nullptr;
    const Json *count =
        queries && queries->is_object() ? JsonCheck::find(*queries, "count") : nullptr;
    if (!collection || !collection->is_string() || !count || !count->is_number_integer() ||
        count->get<long long>() < 0)
        throw ApiError::invalidArgument("failQueries needs a collection and a count of 0 or more.");
    {
        std::lock_guard lock(_mutex);
        _queryFailures[collection->get<std::string>()] = count->get<long long>();
    }
    HttpRouter::sendJson(response, 200, Json::object());
}

bool TestFaults::takeQueryFailure(const std::string &collectionId)
{
    std::lock_guard lock(_mutex);
    auto it = _queryFailures.find(collectionId);
    if (it == _queryFailures.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

} // namespace devserver
