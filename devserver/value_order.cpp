/*
 * Defines the store's order of canonical values in three forms that must agree. compare ranks two
 * values by kind and then compares their payloads, recursing into arrays and maps. equalityKey
 * builds a text that matches exactly when compare returns 0, and orderKey builds bytes whose
 * memcmp order follows compare for scalar kinds. millisOfOrderKey reads a number or timestamp
 * order key back as milliseconds. Every function expects ValueCodec's canonical shape: one key
 * naming the kind, with the payload read through begin().
 */
#include "value_order.h"

#include "crypto.h"
#include "resource_names.h"
#include "timestamp.h"
#include "value_codec.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace devserver {

namespace {

using Kind = ValueCodec::Kind;

// Uses only operator< and returns -1, 0 or 1, so callers can pass the result on unchanged.
template <typename T> int sign(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// Exact comparison of an int64 with a double that is not NaN.
int compareIntDouble(std::int64_t i, double d)
{
    // -2^63 is exactly representable, so a double below it is smaller than every int64.
    if (d < -9223372036854775808.0)
        return 1;
    // 2^63 is above INT64_MAX, so from there up the double is the larger value.
    if (d >= 9223372036854775808.0)
        return -1;
    // Inside that range trunc(d) fits an int64 and the cast is exact. For example, i = 3 and d =
    // 3.5 give w = 3 and a fraction of 0.5, so -1 is returned.
    double whole = std::trunc(d);
    std::int64_t w = static_cast<std::int64_t>(whole);
    if (i != w)
        return i < w ? -1 : 1;
    double frac = d - whole;
    // A negative fraction means the double is below the integer. For example, i = -2 and d = -2.5
    // give whole -2 and frac -0.5, so 1 is returned.
    return frac > 0 ? -1 : frac < 0 ? 1 : 0;
}

int compareNumbers(const Json &a, const Json &b)
{
    // NaN sorts before every number and equals another NaN, unlike IEEE comparison, where NaN is
    // unordered.
    bool aNaN = ValueCodec::isNaN(a);
    bool bNaN = ValueCodec::isNaN(b);
    if (aNaN || bNaN)
        return aNaN && bNaN ? 0 : aNaN ? -1 : 1;
    Kind ka = ValueCodec::kindOf(a);
    Kind kb = ValueCodec::kindOf(b);
    // Two integers compare as int64, so values above 2^53 that widen to the same double stay
    // distinct.
    if (ka == Kind::Integer && kb == Kind::Integer)
        return sign(ValueCodec::integerOf(a), ValueCodec::integerOf(b));
    if (ka == Kind::Integer)
        return compareIntDouble(ValueCodec::integerOf(a), ValueCodec::doubleOf(b));
    if (kb == Kind::Integer)
        return -compareIntDouble(ValueCodec::integerOf(b), ValueCodec::doubleOf(a));
    // Both values are non-NaN doubles, and -0.0 equals 0.0 under operator<.
    return sign(ValueCodec::doubleOf(a), ValueCodec::doubleOf(b));
}

Timestamp timestampOf(const Json &v)
{
    // A timestamp text that does not parse becomes a default Timestamp instead of throwing.
    return Timestamp::parse(v.begin().value().get<std::string>()).value_or(Timestamp{});
}

const std::string &text(const Json &v)
{
    // Returns a reference into the value, valid only while that Json lives.
    return v.begin().value().get_ref<const std::string &>();
}

} // namespace

// Integers and doubles share rank 2, so they interleave by numeric value. The final 10 covers any
// Kind the switch does not list.
int ValueOrder::typeRank(const Json &value)
{
    switch (ValueCodec::kindOf(value)) {
    case Kind::Null:
        return 0;
    case Kind::Boolean:
        return 1;
    case Kind::Integer:
    case Kind::Double:
        return 2;
    case Kind::Timestamp:
        return 3;
    case Kind::String:
        return 4;
    case Kind::Bytes:
        return 5;
    case Kind::Reference:
        return 6;
    case Kind::GeoPoint:
        return 7;
    case Kind::Array:
        return 8;
    case Kind::Map:
        return 9;
    }
    return 10;
}

int ValueOrder::compare(const Json &a, const Json &b)
{
    // When the ranks differ they decide at once, so payloads are read only for values of the same
    // rank.
    int ra = typeRank(a);
    int rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    const Json &pa = a.begin().value();
    const Json &pb = b.begin().value();
    // kindOf(a) picks the branch; an Integer against a Double lands in the number case, since both
    // have rank 2.
    switch (ValueCodec::kindOf(a)) {
    case Kind::Null:
        return 0;
    case Kind::Boolean:
        return sign(pa.get<bool>(), pb.get<bool>());
    case Kind::Integer:
    case Kind::Double:
        return compareNumbers(a, b);
    case Kind::Timestamp:
        return sign(timestampOf(a), timestampOf(b));
    case Kind::String: {
        int c = text(a).compare(text(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Kind::Bytes: {
        // Bytes compare by decoded content, because base64 character order differs from byte
        // order. Text that fails to decode compares as empty.
        std::string ba = Crypto::base64Decode(text(a)).value_or("");
        std::string bb = Crypto::base64Decode(text(b)).value_or("");
        int c = ba.compare(bb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Kind::Reference:
        return ResourceNames::comparePaths(text(a), text(b));
    case Kind::GeoPoint: {
        int c = sign(pa["latitude"].get<double>(), pb["latitude"].get<double>());
        return c != 0 ? c : sign(pa["longitude"].get<double>(), pb["longitude"].get<double>());
    }
    case Kind::Array: {
        static const Json empty = Json::array();
        // An array without "values" is the empty array.
        const Json &va = pa.contains("values") ? pa["values"] : empty;
        const Json &vb = pb.contains("values") ? pb["values"] : empty;
        // The first differing element decides; otherwise the shorter array is a prefix and sorts
        // first, e.g. [1] < [1, 2].
        for (std::size_t i = 0; i < va.size() && i < vb.size(); ++i) {
            int c = compare(va[i], vb[i]);
            if (c != 0)
                return c;
        }
        return sign(va.size(), vb.size());
    }
    case Kind::Map: {
        static const Json empty = Json::object();
        const Json &fa = pa.contains("fields") ? pa["fields"] : empty;
        const Json &fb = pb.contains("fields") ? pb["fields"] : empty;
        // nlohmann::json keeps object keys sorted, so both field maps are walked key by key,
        // comparing the key bytes and then the value of each pair.
        auto ia = fa.begin();
        auto ib = fb.begin();
        for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
            int c = ia.key().compare(ib.key());
            if (c != 0)
                return c < 0 ? -1 : 1;
            c = compare(ia.value(), ib.value());
            if (c != 0)
                return c;
        }
        return sign(fa.size(), fb.size());
    }
    }
    return 0;
}

// The leading digit is the type rank, so keys of different kinds never collide.
std::optional<std::string> ValueOrder::equalityKey(const Json &value)
{
    switch (ValueCodec::kindOf(value)) {
    case Kind::Null:
        return std::string("0");
    case Kind::Boolean:
        return std::string(value.begin().value().get<bool>() ? "1t" : "1f");
    case Kind::Integer:
        return "2" + std::to_string(ValueCodec::integerOf(value));
    case Kind::Double: {
        double d = ValueCodec::doubleOf(value);
        if (std::isnan(d))
            return std::nullopt;
        // An integral double shares the key of the integer it equals.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return "2" + std::to_string(static_cast<std::int64_t>(d));
        char buffer[40];
        // Seventeen significant digits round-trip any double, so distinct non-integral doubles
        // give distinct keys.
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
        return "2" + std::string(buffer);
    }
    case Kind::Timestamp: {
        Timestamp t = timestampOf(value);
        // Seconds and nanos are joined with a dot, e.g. "31700.5".
        return "3" + std::to_string(t.seconds) + "." + std::to_string(t.nanos);
    }
    case Kind::String:
        return "4" + text(value);
    case Kind::Reference:
        return "6" + text(value);
    default:
        // Bytes, geo points, arrays and maps have no equality key.
        return std::nullopt;
    }
}

namespace {

// Big-endian bytes of a value whose unsigned order is the wanted order.
void appendBigEndian(std::string &out, std::uint64_t bits, int bytes)
{
    // Writes the low `bytes` bytes of bits, most significant first, so memcmp of the output orders
    // like the unsigned number.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

std::uint64_t sortableInt(std::int64_t v)
{
    // Flipping the sign bit maps INT64_MIN..INT64_MAX onto 0..UINT64_MAX in order; -1 becomes
    // 0x7FFF…FF and 0 becomes 0x8000…00.
    return static_cast<std::uint64_t>(v) ^ (std::uint64_t(1) << 63);
}

std::uint64_t sortableDouble(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // Non-negative doubles get the top bit set, so they sort above negatives. Negatives have every
    // bit inverted, which reverses their magnitude order, so -2.0 sorts below -1.0.
    return (bits & (std::uint64_t(1) << 63)) ? ~bits : bits | (std::uint64_t(1) << 63);
}

std::uint64_t readBigEndian(std::string_view bytes)
{
    std::uint64_t bits = 0;
    for (char c : bytes)
        bits = bits << 8 | static_cast<unsigned char>(c);
    return bits;
}

std::int64_t fromSortableInt(std::uint64_t bits)
{
    return static_cast<std::int64_t>(bits ^ (std::uint64_t(1) << 63));
}

double fromSortableDouble(std::uint64_t bits)
{
    // This undoes sortableDouble. A set top bit means the value was non-negative, so only that bit
    // is cleared; otherwise every bit is inverted back.
    bits = (bits & (std::uint64_t(1) << 63)) ? bits & ~(std::uint64_t(1) << 63) : ~bits;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

std::optional<std::int64_t> ValueOrder::millisOfOrderKey(std::string_view key)
{
    // A number key is 1 tag byte, 8 double bytes and 8 tie bytes, 17 in all. Only an integral
    // value yields milliseconds, taken from the exact integer.
    if (key.size() == 17 && key[0] == '\x02') {
        // The double first, then the exact integer its ties are broken by.
        const double d = fromSortableDouble(readBigEndian(key.substr(1, 8)));
        // The all-zero NaN key reads back as NaN and is rejected here, as is any fractional
        // double.
        if (d != std::trunc(d) || std::isnan(d))
            return std::nullopt;
        return fromSortableInt(readBigEndian(key.substr(9, 8)));
    }
    // A timestamp key is 1 tag byte, 8 seconds bytes and 4 nanos bytes, 13 in all. Seconds 5 with
    // nanos 123456789 give 5123.
    if (key.size() == 13 && key[0] == '\x03') {
        const std::int64_t seconds = fromSortableInt(readBigEndian(key.substr(1, 8)));
        const auto nanos = static_cast<std::int64_t>(readBigEndian(key.substr(9, 4)));
        return seconds * 1000 + nanos / 1000000;
    }
    return std::nullopt;
}

std::optional<std::string> ValueOrder::orderKey(const Json &value)
{
    // The first byte equals typeRank for each kind covered, so keys of different kinds sort as
    // compare does. Strings and bytes append the raw payload, whose memcmp-then-length order
    // matches std::string::compare.
    std::string key;
    switch (ValueCodec::kindOf(value)) {
    case Kind::Null:
        return std::string(1, '\x00');
    case Kind::Boolean:
        key.push_back('\x01');
        key.push_back(value.begin().value().get<bool>() ? '\x01' : '\x00');
        return key;
    case Kind::Integer:
    case Kind::Double: {
        key.push_back('\x02');
        if (ValueCodec::isNaN(value)) {
            key.append(16, '\x00'); // NaN before every number
            return key;
        }
        const double d = ValueCodec::doubleOf(value);
        // -0.0 is first turned into 0.0, because the two bit patterns differ and would otherwise
        // give two keys for values compare treats as equal.
        appendBigEndian(key, sortableDouble(d == 0 ? 0.0 : d), 8);
        // Integers beyond 2^53 share a double: their exact value breaks the tie. A double that
        // is not integral equals no integer, so any tie value serves it.
        std::int64_t exact = 0;
        // Integer 2^53+1 widens to the double 2^53, so its double bytes equal those of the double
        // 2^53. The tie bytes 2^53+1 against 2^53 then put the integer after.
        if (ValueCodec::kindOf(value) == Kind::Integer)
            exact = ValueCodec::integerOf(value);
        else if (d == std::trunc(d))
            exact = d >= 9223372036854775807.0    ? INT64_MAX
                    : d <= -9223372036854775808.0 ? INT64_MIN
                                                  : static_cast<std::int64_t>(d);
        appendBigEndian(key, sortableInt(exact), 8);
        return key;
    }
    case Kind::Timestamp: {
        Timestamp t = timestampOf(value);
        key.push_back('\x03');
        appendBigEndian(key, sortableInt(t.seconds), 8);
        // Only the low 4 bytes of nanos are written, which orders correctly for non-negative nanos
        // below 2^32.
        appendBigEndian(key, static_cast<std::uint64_t>(t.nanos), 4);
        return key;
    }
    case Kind::String:
        return "\x04" + text(value);
    case Kind::Bytes:
        return "\x05" + Crypto::base64Decode(text(value)).value_or("");
    default:
        // References, geo points, arrays and maps have no order key.
        return std::nullopt;
    }
}

} // namespace devserver
