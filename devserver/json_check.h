#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

using Json = nlohmann::json;

// Shape checks for request bodies; each failure throws INVALID_ARGUMENT with the service's
// wording ("Invalid JSON payload received. ...").
class JsonCheck {
public:
    static Json parseBody(const std::string &body);
    static const Json &object(const Json &value, const std::string &what);
    static void knownKeys(const Json &object, std::initializer_list<std::string_view> allowed,
                          const std::string &what);
    static std::string string(const Json &value, const std::string &what);
    static bool boolean(const Json &value, const std::string &what);
    // An integer given as a JSON number or a decimal string (protobuf JSON allows both).
    static std::int64_t integer(const Json &value, const std::string &what);
    static const Json *find(const Json &object, const char *key); // null when absent or null
};

} // namespace devserver
