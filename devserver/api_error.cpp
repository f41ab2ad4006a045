/*
 * Builds the errors that request handlers throw: a status name and a message, with the HTTP code
 * either passed in or looked up from the status. The factory functions fix the status for the
 * common cases and always let the table choose the code.
 */
#include "api_error.h"

#include <map>

namespace devserver {

// A code of 0 means "derive it from the status". The initialiser reads `_status`, which is ready
// only because it is declared before `_httpCode`.
ApiError::ApiError(std::string status, const std::string &message, int httpCode)
    : std::runtime_error(message), _status(std::move(status)),
      _httpCode(httpCode != 0 ? httpCode : httpCodeFor(_status))
{
}

int ApiError::httpCodeFor(const std::string &status)
{
    static const std::map<std::string, int> codes = {
        {"INVALID_ARGUMENT", 400},    {"FAILED_PRECONDITION", 400}, {"OUT_OF_RANGE", 400},
        {"UNAUTHENTICATED", 401},     {"PERMISSION_DENIED", 403},   {"NOT_FOUND", 404},
        {"ALREADY_EXISTS", 409},      {"ABORTED", 409},             {"RESOURCE_EXHAUSTED", 429},
        {"CANCELLED", 499},           {"INTERNAL", 500},            {"UNIMPLEMENTED", 501},
        {"UNAVAILABLE", 503},         {"DEADLINE_EXCEEDED", 504},
    };
    // A status missing from the table gives 500. For example, "ABORTED" gives 409, and
    // "INVALID_GRANT_TYPE" gives 500 unless a code is passed in.
    auto it = codes.find(status);
    return it == codes.end() ? 500 : it->second;
}

ApiError ApiError::invalidArgument(const std::string &message)
{
    return ApiError("INVALID_ARGUMENT", message);
}

ApiError ApiError::notFound(const std::string &message)
{
    return ApiError("NOT_FOUND", message);
}

ApiError ApiError::alreadyExists(const std::string &message)
{
    return ApiError("ALREADY_EXISTS", message);
}

ApiError ApiError::failedPrecondition(const std::string &message)
{
    return ApiError("FAILED_PRECONDITION", message);
}

ApiError ApiError::unauthenticated(const std::string &message)
{
    return ApiError("UNAUTHENTICATED", message);
}

ApiError ApiError::permissionDenied(const std::string &message)
{
    return ApiError("PERMISSION_DENIED", message);
}

} // namespace devserver
