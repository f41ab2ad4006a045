#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

using Json = nlohmann::json;

// One service behind the router; `handles` decides by path alone.
class HttpService {
public:
    virtual ~HttpService() = default;
    virtual bool handles(const std::string &path) const = 0;
    // Answers the request; exceptions other than ApiError become 500 INTERNAL.
    virtual void handle(const httplib::Request &request, httplib::Response &response) = 0;
};

// Sends every request to the first service whose path it is, and gives every error the body
// of the protocol it belongs to (including errors the HTTP layer raises itself, such as 413
// for an oversized body). The services are not owned.
class HttpRouter {
public:
    static constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

    void add(HttpService *service) { _services.push_back(service); }
    void install(httplib::Server &server);

    static void sendJson(httplib::Response &response, int status, const Json &body);
    static void sendGoogleError(httplib::Response &response, int code, const std::string &status,
                                const std::string &message);
    // The request target's path, not yet percent-decoded.
    static std::string rawPath(const httplib::Request &request);
    static std::string percentDecode(std::string_view text, bool plusIsSpace);
    static std::multimap<std::string, std::string> parseForm(std::string_view body);

private:
    void dispatch(const httplib::Request &request, httplib::Response &response);
    static void errorBody(const httplib::Request &request, httplib::Response &response);

    std::vector<HttpService *> _services;
};

} // namespace devserver
