/*
 * Converts between RFC 3339 text and a count of seconds plus nanoseconds since the Unix epoch, and
 * between that pair and microseconds. parse checks the fixed-width date and time fields, an
 * optional fraction and a required zone. It turns the civil date into days with daysFromCivil,
 * subtracts the zone offset and rejects results outside the supported years. format runs the other
 * way through civilFromDays and always prints UTC.
 */
#include "timestamp.h"

#include <chrono>
#include <cstdio>

namespace devserver {

namespace {

// These bounds apply to the UTC result after the offset is removed, so a local time at the edge of
// the year range can still be refused.
constexpr std::int64_t kMinSeconds = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t kMaxSeconds = 253402300799; // 9999-12-31T23:59:59Z

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting January and February as the end of the previous year puts the leap day last, so the
    // day-of-year formula below needs no leap-year case.
    y -= m <= 2;
    // era is floor(y / 400); subtracting 399 first makes the division round down for negative
    // years, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each era spans 146097 days; the final constant shifts the count so that the epoch day is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    // Floor division by the era length, mirroring daysFromCivil, so doe, yoe, doy and mp below are
    // never negative.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // The year moves back up for January and February, undoing the March-based year used in the
    // arithmetic.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Reads exactly count ASCII digits at pos into out; returns false when the text is too short or
// any character is not a digit, and no sign is allowed.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int &out)
{
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

unsigned daysInMonth(int year, int month)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: years divisible by 4 are leap, except centuries, which are leap only when
    // divisible by 400.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; parse checks that before it calls this.
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<Timestamp> Timestamp::parse(std::string_view text)
{
    int year, month, day, hour, minute, second;
    // The short-circuit order matters: the first digits call checks its own bounds, and the size
    // test of 20 (the shortest form, with "Z" and no fraction) then ensures every fixed index up
    // to 19 exists.
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-'
        || !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day)
        || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':'
        || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    // Seconds stop at 59, so a leap second is refused.
    if (year < 1 || month < 1 || month > 12 || day < 1
        || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    std::size_t pos = 19;
    std::int32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++count > 9)
                return std::nullopt;
            nanos = nanos * 10 + (text[pos] - '0');
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        // Pads the fraction to nanoseconds: ".5" gives count 1 and nanos 5, and eight
        // multiplications then make 500000000.
        for (int i = count; i < 9; ++i)
            nanos *= 10;
    }
    std::int64_t offsetSeconds = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int oh, om;
        // The sign must be followed by HH:MM; the explicit size test guards the colon index, which
        // the first digits call alone does not cover.
        if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':'
            || !digits(text, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The offset is subtracted below to reach UTC: "+01:30" gives 5400, so a local 12:00:00
        // becomes 10:30:00 UTC.
        offsetSeconds = (text[pos] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone, such as trailing spaces, rejects the text.
    if (pos != text.size())
        return std::nullopt;
    std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month),
                                         static_cast<unsigned>(day))
            * 86400
        + hour * 3600 + minute * 60 + second - offsetSeconds;
    if (seconds < kMinSeconds || seconds > kMaxSeconds)
        return std::nullopt;
    return Timestamp{seconds, nanos};
}

std::string Timestamp::format() const
{
    // Floor division, so times before the epoch land on the previous day: seconds -1 gives days -1
    // and rest 86399, printed as 23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                          static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                          static_cast<long long>(rest / 60 % 60),
                          static_cast<long long>(rest % 60));
    std::string out(buffer, static_cast<std::size_t>(n));
    if (nanos != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, "%09d", nanos);
        // Trims the fraction to 3, 6 or 9 digits: nanos 120000000 prints ".120" and nanos 1500
        // prints ".000001500".
        std::size_t keep = nanos % 1000000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
        out += '.';
        out.append(fraction, keep);
    }
    out += 'Z';
    return out;
}

Timestamp Timestamp::fromMicros(std::int64_t micros)
{
    std::int64_t secs = micros / 1000000;
    std::int64_t rest = micros % 1000000;
    // C++ division truncates toward zero, so a negative remainder is moved up here to keep nanos
    // in 0 to 999999000. Example: micros -1 gives secs -1 and nanos 999999000.
    if (rest < 0) {
        rest += 1000000;
        --secs;
    }
    return Timestamp{secs, static_cast<std::int32_t>(rest * 1000)};
}

std::int64_t Timestamp::toMicros() const
{
    // nanos from parse or fromMicros is never negative, so this division truncates downward.
    return seconds * 1000000 + nanos / 1000;
}

std::int64_t Timestamp::nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Timestamp::nowMillis()
{
    // Integer division truncates toward zero, so times before the epoch round up to the next
    // millisecond.
    return nowMicros() / 1000;
}

} // namespace devserver
