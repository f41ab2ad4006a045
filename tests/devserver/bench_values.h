#pragma once

// Document-store values in the REST form the benchmarks write (plain C++, no Qt).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace bench {

// The documents' root under the benchmark server's project.
inline const std::string kRoot = "projects/bench/databases/(default)/documents";

inline nlohmann::json text(const std::string &v)
{
    return nlohmann::json{{"stringValue", v}};
}

inline nlohmann::json integer(std::int64_t v)
{
    return nlohmann::json{{"integerValue", std::to_string(v)}};
}

} // namespace bench
