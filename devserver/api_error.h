#pragma once

#include <string>
#include <stdexcept>

namespace devserver {

// A failure answered to the caller in the protocol's own error form. `status` is the canonical
// code name of the Google APIs (NOT_FOUND, ALREADY_EXISTS, ...); the HTTP number follows from it
// unless a protocol needs another one (the pass API and search answer plain HTTP codes).
class ApiError : public std::runtime_error {
public:
    ApiError(std::string status, const std::string &message, int httpCode = 0);

    const std::string &status() const { return _status; }
    int httpCode() const { return _httpCode; }

    static int httpCodeFor(const std::string &status);

    static ApiError invalidArgument(const std::string &message);
    static ApiError notFound(const std::string &message);
    static ApiError alreadyExists(const std::string &message);
    static ApiError failedPrecondition(const std::string &message);
    static ApiError unauthenticated(const std::string &message);
    static ApiError permissionDenied(const std::string &message);

private:
    std::string _status;
    int _httpCode;
};

} // namespace devserver
