/*
 * Validates client JSON in the typed one-key value form, such as {"integerValue": "5"}, and
 * rewrites it in one canonical form. It also converts between that form and plain JSON. value and
 * fields enter the recursive pair valueAt and fieldsAt, which throw an invalid-argument error
 * naming the path of the first bad value. The static readers assume canonical input, where
 * integers are decimal strings, non-finite doubles are the strings "NaN", "Infinity" and
 * "-Infinity", and empty arrays or maps carry no inner key. fromPlain builds the same form from
 * ordinary JSON.
 */
#include "value_codec.h"

#include "api_error.h"
#include "crypto.h"
#include "resource_names.h"
#include "timestamp.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace devserver {

namespace {

// The nesting limit counts array and map levels; both valueAt and fromPlain refuse deeper values.
constexpr int kMaxDepth = 20;
constexpr std::size_t kMaxStringBytes = 1048487;

// Always throws, so a call to it ends the branch it is in.
[[noreturn]] void invalid(const std::string &where, const std::string &why)
{
    throw ApiError::invalidArgument("Invalid value at '" + where + "': " + why);
}

// Reads a whole string as a signed 64-bit integer. from_chars does not take a leading '+', so one
// is skipped first; "+" alone leaves nothing and fails, as do trailing characters and out-of-range
// values.
std::optional<std::int64_t> parseInt64Text(const std::string &text)
{
    std::int64_t v = 0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return v;
}

} // namespace

ValueCodec::ValueCodec(const ResourceNames &names) : _names(names) {}

Json ValueCodec::value(const Json &in, const std::string &where) const
{
    return valueAt(in, where, 0, false);
}

Json ValueCodec::fields(const Json &in, const std::string &where) const
{
    return fieldsAt(in, where, 0);
}

// A name is valid at 1 to 1500 characters unless it both starts and ends with "__" and is at least
// 4 long: "__x__" and "____" are refused, while "__x" and "__" pass.
bool ValueCodec::isValidFieldName(const std::string &name)
{
    if (name.empty() || name.size() > 1500)
        return false;
    return !(name.size() >= 4 && name.compare(0, 2, "__") == 0
             && name.compare(name.size() - 2, 2, "__") == 0);
}

Json ValueCodec::fieldsAt(const Json &in, const std::string &where, int depth) const
{
    // A missing field set counts as empty rather than as an error.
    if (in.is_null())
        return Json::object();
    if (!in.is_object())
        invalid(where, "fields must be an object");
    Json out = Json::object();
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (!isValidFieldName(it.key()))
            invalid(where, "invalid field name \"" + it.key() + "\"");
        // Each field name extends the error path with a dot; depth is passed unchanged, since a
        // field set adds no nesting level of its own.
        out[it.key()] = valueAt(it.value(), where + "." + it.key(), depth, false);
    }
    return out;
}

Json ValueCodec::valueAt(const Json &in, const std::string &where, int depth, bool inArray) const
{
    if (depth > kMaxDepth)
        invalid(where, "values are nested too deeply");
    // Every value is a single-key object whose one key picks the type that the branches below
    // dispatch on.
    if (!in.is_object() || in.size() != 1)
        invalid(where, "a value must be an object with exactly one of nullValue, booleanValue, "
                       "integerValue, doubleValue, timestampValue, stringValue, bytesValue, "
                       "referenceValue, geoPointValue, arrayValue, mapValue");
    const std::string &key = in.begin().key();
    const Json &v = in.begin().value();
    if (key == "nullValue") {
        // "NULL_VALUE" is accepted as well as null, and both come out as null.
        if (!v.is_null() && v != "NULL_VALUE")
            invalid(where, "nullValue must be null");
        return Json{{"nullValue", nullptr}};
    }
    if (key == "booleanValue") {
        if (!v.is_boolean())
            invalid(where, "booleanValue must be a boolean");
        return Json{{"booleanValue", v}};
    }
    if (key == "integerValue") {
        std::optional<std::int64_t> n;
        // Integers may come as decimal strings or JSON integers; an unsigned number above
        // INT64_MAX is refused rather than wrapped. Output is always the string form, so "+7" and
        // 7 both become "7".
        if (v.is_string())
            n = parseInt64Text(v.get<std::string>());
        else if (v.is_number_integer() && !(v.is_number_unsigned()
                                            && v.get<std::uint64_t>() > INT64_MAX))
            n = v.get<std::int64_t>();
        if (!n)
            invalid(where, "integerValue must be a 64-bit integer");
        return integerValue(*n);
    }
    if (key == "doubleValue") {
        if (v.is_number())
            return doubleValue(v.get<double>());
        if (v.is_string()) {
            // Strings are accepted too: the three special names map to non-finite values, and any
            // other string must parse fully as a decimal number.
            const std::string &s = v.get_ref<const std::string &>();
            if (s == "NaN")
                return doubleValue(std::numeric_limits<double>::quiet_NaN());
            if (s == "Infinity")
                return doubleValue(std::numeric_limits<double>::infinity());
            if (s == "-Infinity")
                return doubleValue(-std::numeric_limits<double>::infinity());
            double d = 0;
            auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty())
                return doubleValue(d);
        }
        invalid(where, "doubleValue must be a number");
    }
    if (key == "timestampValue") {
        std::optional<Timestamp> t;
        if (v.is_string())
            t = Timestamp::parse(v.get<std::string>());
        if (!t)
            invalid(where, "timestampValue must be an RFC 3339 time between years 1 and 9999");
        // Re-formatting stores an offset time as its UTC equivalent with the fewest exact fraction
        // digits.
        return Json{{"timestampValue", t->format()}};
    }
    if (key == "stringValue") {
        if (!v.is_string())
            invalid(where, "stringValue must be a string");
        if (v.get_ref<const std::string &>().size() > kMaxStringBytes)
            invalid(where, "stringValue is longer than 1,048,487 bytes");
        return Json{{"stringValue", v}};
    }
    if (key == "bytesValue") {
        std::optional<std::string> bytes;
        if (v.is_string())
            bytes = Crypto::base64Decode(v.get<std::string>());
        if (!bytes)
            invalid(where, "bytesValue must be base64");
        // Decoding and then re-encoding gives one spelling for the same bytes.
        return Json{{"bytesValue", Crypto::base64Encode(*bytes)}};
    }
    if (key == "referenceValue") {
        if (!v.is_string())
            invalid(where, "referenceValue must be a document name");
        // Called only for its checks; the stored value is the client's string unchanged.
        _names.documentPath(v.get<std::string>());
        return Json{{"referenceValue", v}};
    }
    if (key == "geoPointValue") {
        if (!v.is_object())
            invalid(where, "geoPointValue must be an object");
        double lat = 0, lng = 0;
        // A missing latitude or longitude stays 0. The range tests below are negated so that a NaN
        // coordinate also fails them.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!it.value().is_number() || (it.key() != "latitude" && it.key() != "longitude"))
                invalid(where, "geoPointValue holds numbers latitude and longitude only");
            (it.key() == "latitude" ? lat : lng) = it.value().get<double>();
        }
        if (!(lat >= -90 && lat <= 90) || !(lng >= -180 && lng <= 180))
            invalid(where, "geoPointValue out of range");
        return Json{{"geoPointValue", {{"latitude", lat}, {"longitude", lng}}}};
    }
    if (key == "arrayValue") {
        // inArray is set only for direct elements, so an array inside a map inside an array is
        // allowed.
        if (inArray)
            invalid(where, "an array may not directly contain an array");
        // "values" is the only key allowed; an absent "values", a null one or an empty list all
        // give an empty array.
        if (!v.is_object() || v.size() > 1 || (v.size() == 1 && !v.contains("values")))
            invalid(where, "arrayValue must be an object with \"values\"");
        Json values = Json::array();
        if (v.contains("values") && !v["values"].is_null()) {
            if (!v["values"].is_array())
                invalid(where, "arrayValue.values must be a list");
            std::size_t i = 0;
            // Each element goes one level deeper, and its error path gets its index, as in
            // "tags[2]".
            for (const Json &element : v["values"])
                values.push_back(valueAt(element, where + "[" + std::to_string(i++) + "]",
                                         depth + 1, true));
        }
        // An empty array is written with no "values" key, which plainFields handles through its
        // default.
        return values.empty() ? Json{{"arrayValue", Json::object()}}
                              : Json{{"arrayValue", {{"values", std::move(values)}}}};
    }
    if (key == "mapValue") {
        if (!v.is_object() || v.size() > 1 || (v.size() == 1 && !v.contains("fields")))
            invalid(where, "mapValue must be an object with \"fields\"");
        // A missing "fields" is passed on as null, which fieldsAt turns into an empty map.
        Json inner = fieldsAt(v.contains("fields") ? v["fields"] : Json(), where, depth + 1);
        return inner.empty() ? Json{{"mapValue", Json::object()}}
                             : Json{{"mapValue", {{"fields", std::move(inner)}}}};
    }
    invalid(where, "unknown value type \"" + key + "\"");
}

// Removes "fields" from any map value whose inner fields are empty or not an object, and recurses
// into nested maps; elements of arrays are not visited.
void ValueCodec::normalizeFields(Json &fields)
{
    for (auto &entry : fields.items()) {
        Json &value = entry.value();
        auto map = value.find("mapValue");
        if (map != value.end()) {
            auto inner = map->find("fields");
            if (inner != map->end()) {
                if (inner->is_object())
                    normalizeFields(*inner);
                if (!inner->is_object() || inner->empty())
                    map->erase("fields");
            }
        }
    }
}

// Relies on canonical keys: the first letter tells most types apart, and "booleanValue" and
// "bytesValue" are split by their second letter. Anything unmatched, mapValue included, counts as
// a map. v must be a non-empty object.
ValueCodec::Kind ValueCodec::kindOf(const Json &v)
{
    const std::string &key = v.begin().key();
    switch (key[0]) {
    case 'n':
        return Kind::Null;
    case 'b':
        return key[1] == 'o' ? Kind::Boolean : Kind::Bytes;
    case 'i':
        return Kind::Integer;
    case 'd':
        return Kind::Double;
    case 't':
        return Kind::Timestamp;
    case 's':
        return Kind::String;
    case 'r':
        return Kind::Reference;
    case 'g':
        return Kind::GeoPoint;
    case 'a':
        return Kind::Array;
    default:
        return Kind::Map;
    }
}

std::int64_t ValueCodec::integerOf(const Json &v)
{
    // Canonical integers are decimal strings, so the text is read directly; a string that does not
    // parse gives 0.
    return parseInt64Text(v.begin().value().get<std::string>()).value_or(0);
}

double ValueCodec::doubleOf(const Json &v)
{
    if (kindOf(v) == Kind::Integer)
        return static_cast<double>(integerOf(v));
    const Json &d = v.begin().value();
    if (d.is_number())
        return d.get<double>();
    // In canonical form only the three special strings reach here; any string other than "NaN" or
    // "Infinity" is read as negative infinity.
    const std::string &s = d.get_ref<const std::string &>();
    if (s == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    return s == "Infinity" ? std::numeric_limits<double>::infinity()
                           : -std::numeric_limits<double>::infinity();
}

bool ValueCodec::isNaN(const Json &v)
{
    // Integers are never NaN, and the kind test keeps doubleOf away from other kinds.
    return kindOf(v) == Kind::Double && std::isnan(doubleOf(v));
}

Json ValueCodec::integerValue(std::int64_t v)
{
    return Json{{"integerValue", std::to_string(v)}};
}

Json ValueCodec::doubleValue(double v)
{
    // JSON numbers cannot hold NaN or infinity, so these are written as strings.
    if (std::isnan(v))
        return Json{{"doubleValue", "NaN"}};
    if (std::isinf(v))
        return Json{{"doubleValue", v > 0 ? "Infinity" : "-Infinity"}};
    return Json{{"doubleValue", v}};
}

// Turns canonical fields into ordinary JSON. Integers become numbers, non-finite doubles become
// null and geo points become {"lat", "lng"}; arrays and maps convert recursively. Timestamps,
// bytes and references stay as their strings.
Json ValueCodec::plainFields(const Json &fields)
{
    Json out = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const Json &v = it.value();
        const Json &payload = v.begin().value();
        switch (kindOf(v)) {
        case Kind::Integer:
            out[it.key()] = integerOf(v);
            break;
        case Kind::Double:
            out[it.key()] = payload.is_number() ? payload : Json(nullptr);
            break;
        case Kind::Array: {
            Json list = Json::array();
            // Wrapping each element as a one-field object lets array elements reuse the per-field
            // conversion.
            for (const Json &e : payload.value("values", Json::array()))
                list.push_back(plainFields(Json{{"v", e}})["v"]);
            out[it.key()] = std::move(list);
            break;
        }
        case Kind::Map:
            out[it.key()] = plainFields(payload.value("fields", Json::object()));
            break;
        case Kind::GeoPoint:
            out[it.key()] = {{"lat", payload["latitude"]}, {"lng", payload["longitude"]}};
            break;
        default:
            out[it.key()] = payload;
        }
    }
    return out;
}

// Builds canonical values from ordinary JSON; strings always become stringValue, never timestamps
// or references.
Json ValueCodec::fromPlain(const Json &plain, const std::string &where, int depth)
{
    if (depth > kMaxDepth)
        invalid(where, "values are nested too deeply");
    switch (plain.type()) {
    case Json::value_t::null:
        return Json{{"nullValue", nullptr}};
    case Json::value_t::boolean:
        return Json{{"booleanValue", plain}};
    case Json::value_t::string:
        if (plain.get_ref<const std::string &>().size() > kMaxStringBytes)
            invalid(where, "text is longer than 1,048,487 bytes");
        return Json{{"stringValue", plain}};
    case Json::value_t::number_integer:
        return integerValue(plain.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        // Unsigned numbers above INT64_MAX cannot be integers here, so they become doubles and
        // lose precision beyond 53 bits.
        if (plain.get<std::uint64_t>() > INT64_MAX)
            return doubleValue(plain.get<double>());
        return integerValue(plain.get<std::int64_t>());
    case Json::value_t::number_float:
        return doubleValue(plain.get<double>());
    case Json::value_t::array: {
        Json values = Json::array();
        // Elements share the list's error path, with no index added.
        for (const Json &element : plain) {
            if (element.is_array())
                invalid(where, "a list may not directly contain a list");
            values.push_back(fromPlain(element, where, depth + 1));
        }
        return values.empty() ? Json{{"arrayValue", Json::object()}}
                              : Json{{"arrayValue", {{"values", std::move(values)}}}};
    }
    case Json::value_t::object: {
        Json inner = Json::object();
        for (auto it = plain.begin(); it != plain.end(); ++it) {
            if (!isValidFieldName(it.key()))
                invalid(where, "invalid field name \"" + it.key() + "\"");
            inner[it.key()] = fromPlain(it.value(), where + "." + it.key(), depth + 1);
        }
        return inner.empty() ? Json{{"mapValue", Json::object()}}
                             : Json{{"mapValue", {{"fields", std::move(inner)}}}};
    }
    default:
        // Reached by JSON types that have no value form here, such as binary.
        invalid(where, "unsupported value");
    }
}

Json ValueCodec::fieldsFromPlain(const Json &object, const std::string &where)
{
    if (object.is_null())
        return Json::object();
    if (!object.is_object())
        invalid(where, "must be an object");
    Json map = fromPlain(object, where);
    // fromPlain wraps the object as a mapValue; its fields are taken out, and an empty map, which
    // has no "fields", gives an empty object.
    return map.begin().value().value("fields", Json::object());
}

} // namespace devserver
