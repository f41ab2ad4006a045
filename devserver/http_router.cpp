/*
 * Routes each HTTP request to the first registered service whose `handles` accepts its raw path,
 * and gives every failure a JSON error body. `install` sends all methods to `dispatch` and hooks
 * the HTTP layer's own error and exception handlers. `dispatch` turns an ApiError or other
 * exception thrown by a service into the Google-style error envelope. `errorBody` chooses the
 * body's shape by path prefix: a bare "error" string under /api/, "message" plus "status" under
 * /1/, and the Google envelope elsewhere. `percentDecode` and `parseForm` are static helpers for
 * raw paths and form-encoded bodies.
 */
#include "http_router.h"

#include "api_error.h"

#include <iostream>

namespace devserver {

namespace {

bool isPassApiPath(const std::string &path)
{
    // rfind from position 0 only tests whether the path starts with the prefix, so "/api" without
    // the trailing slash does not match.
    return path.rfind("/api/", 0) == 0;
}

bool isSearchPath(const std::string &path)
{
    return path.rfind("/1/", 0) == 0;
}

// Returns -1 for a character that is not hex, which makes percentDecode keep the '%' as literal
// text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void HttpRouter::install(httplib::Server &server)
{
    auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        dispatch(request, response);
    };
    // The ".*" pattern catches every path, so the choice of service is made in dispatch, not by
    // the library's route patterns.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.set_payload_max_length(kMaxBodyBytes);
    // Headers and body leave in separate writes; without this, delayed ACKs cost 40 ms a reply.
    server.set_tcp_nodelay(true);
    // Runs when the HTTP layer itself sets an error status, such as 413 or 404; the body is filled
    // only when empty, so an error body a service already wrote is kept.
    server.set_error_handler([](const httplib::Request &request, httplib::Response &response) {
        if (response.body.empty())
            errorBody(request, response);
    });
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
            sendGoogleError(response, 500, "INTERNAL", "Internal error.");
        });
}

void HttpRouter::dispatch(const httplib::Request &request, httplib::Response &response)
{
    const std::string path = rawPath(request);
    // Services are tried in the order they were added, and the first match wins.
    for (HttpService *service : _services) {
        if (!service->handles(path))
            continue;
        try {
            service->handle(request, response);
        } catch (const ApiError &error) {
            sendGoogleError(response, error.httpCode(), error.status(), error.what());
        } catch (const std::exception &error) {
            std::cerr << "devserver: internal error on " << request.method << ' ' << path << ": "
                      << error.what() << std::endl;
            sendGoogleError(response, 500, "INTERNAL", "Internal error.");
        }
        // Returns after the first matching service even when it threw, so a later service never
        // sees that path.
        return;
    }
    response.status = 404;
    errorBody(request, response);
}

void HttpRouter::errorBody(const httplib::Request &request, httplib::Response &response)
{
    const std::string path = rawPath(request);
    // Reuses the status already set, either by the HTTP layer or by dispatch's 404.
    const int code = response.status;
    std::string message = code == 413 ? "Request payload size exceeds the limit: "
            + std::to_string(kMaxBodyBytes) + " bytes."
        : code == 404 ? "Not Found"
        : code == 405 ? "Method Not Allowed"
        : code >= 500 ? "Internal error."
                      : "Bad Request";
    if (isPassApiPath(path)) {
        sendJson(response, code, Json{{"error", message}});
    } else if (isSearchPath(path)) {
        sendJson(response, code, Json{{"message", message}, {"status", code}});
    } else {
        // For example, an oversized body gives 413 INVALID_ARGUMENT with "Request payload size
        // exceeds the limit: 10485760 bytes."
        std::string status = code == 404 ? "NOT_FOUND"
            : code == 413                ? "INVALID_ARGUMENT"
            : code >= 500                ? "INTERNAL"
                                         : "INVALID_ARGUMENT";
        sendGoogleError(response, code, status, message);
    }
}

void HttpRouter::sendJson(httplib::Response &response, int status, const Json &body)
{
    response.status = status;
    // The replace handler writes invalid UTF-8 in strings as U+FFFD instead of throwing while
    // dumping.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json; charset=UTF-8");
}

void HttpRouter::sendGoogleError(httplib::Response &response, int code,
                                 const std::string &status, const std::string &message)
{
    sendJson(response, code,
             Json{{"error", {{"code", code}, {"message", message}, {"status", status}}}});
}

std::string HttpRouter::rawPath(const httplib::Request &request)
{
    // Uses the raw request target and falls back to request.path only when the target is empty;
    // everything from the first '?' on is cut.
    const std::string &target = request.target.empty() ? request.path : request.target;
    return target.substr(0, target.find('?'));
}

std::string HttpRouter::percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '%' needs two characters after it to be decoded; a trailing "%4" or a "%zz" stays as
        // written.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexDigit(text[i + 1]);
            int lo = hexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example, "%2F" gives 2 * 16 + 15 = 47, the character '/'.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // '+' becomes a space only in form mode; an encoded "%2B" stays '+', because it is decoded
        // in the branch above.
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::multimap<std::string, std::string> HttpRouter::parseForm(std::string_view body)
{
    std::multimap<std::string, std::string> out;
    // Splits on '&' and keeps duplicate keys. In "a=1&&b", the empty middle segment adds key ""
    // with value "", and "b" gets value "".
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        std::size_t eq = pair.find('=');
        out.emplace(percentDecode(pair.substr(0, eq), true),
                    eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true));
        if (amp == std::string_view::npos)
            break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

} // namespace devserver
