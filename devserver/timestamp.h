#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// A point in time as seconds and nanoseconds since the Unix epoch (UTC), in the range of
// RFC 3339 years 0001 to 9999, the range of the store's timestamp values.
struct Timestamp {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;

    auto operator<=>(const Timestamp &) const = default;

    // RFC 3339 with "T"/"Z" in either case, 0 to 9 fractional digits and a "Z" or ±HH:MM
    // offset. nullopt when the text is not such a time or lies outside the range.
    static std::optional<Timestamp> parse(std::string_view text);
    // UTC with "Z" and 0, 3, 6 or 9 fractional digits, the fewest that keep the value exact.
    std::string format() const;

    static Timestamp fromMicros(std::int64_t micros);
    std::int64_t toMicros() const; // truncates below the microsecond
    static std::int64_t nowMicros();
    static std::int64_t nowMillis();
};

} // namespace devserver
