#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

using Json = nlohmann::json;

// The store's total order of canonical values: null < booleans < numbers (NaN first; integers
// and doubles compared by exact numeric value) < timestamps < strings (UTF-8 bytes) < bytes <
// references (id by id) < geo points < arrays (element by element, then length) < maps (key
// by key in byte order, then size).
class ValueOrder {
public:
    static int typeRank(const Json &value);
    static int compare(const Json &a, const Json &b);
    static bool equal(const Json &a, const Json &b) { return compare(a, b) == 0; }
    // A byte key equal for exactly the values that compare equal, for the equality index;
    // nullopt for values the index does not hold (NaN, bytes, geo points, arrays, maps).
    static std::optional<std::string> equalityKey(const Json &value);
    // A byte key whose byte order (memcmp, then length) is the store's order, for the ordered
    // index: null, booleans, numbers (NaN first; by double value, then exact integer value),
    // timestamps, strings and bytes; nullopt for references, geo points, arrays and maps.
    static std::optional<std::string> orderKey(const Json &value);
    // The time in milliseconds that an order key gives: a timestamp's (to the millisecond
    // below), or a whole number's; nullopt for any other key.
    static std::optional<std::int64_t> millisOfOrderKey(std::string_view key);
};

} // namespace devserver
