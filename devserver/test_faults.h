#pragma once

#include "http_router.h"

#include <map>
#include <mutex>
#include <string>

namespace devserver {

// Failures armed by a test, served only when the server runs with --test-faults:
//   POST /__test__/faults {"failQueries": {"collection": "employees", "count": 2}}
// makes the next `count` runQuery calls on that collection id answer UNAVAILABLE (503); a count
// of 0 disarms it. Nothing else is affected.
class TestFaults : public HttpService
{
public:
    static constexpr const char *kPath = "/__test__/faults";

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

    // True (and one armed failure used up) when this query is to fail.
    bool takeQueryFailure(const std::string &collectionId);

private:
    std::mutex _mutex;
    std::map<std::string, long long> _queryFailures;
};

} // namespace devserver
