/*
 * Checks the shape of request bodies and throws an INVALID_ARGUMENT ApiError whose message starts
 * "Invalid JSON payload received." on any mismatch. `parseBody` builds the tree through
 * BoundedJson, which caps nesting depth and parsed size. The other helpers each check one value
 * against an expected type, and name it in the message by the caller's `what`.
 */
#include "json_check.h"

#include "api_error.h"
#include "bounded_json.h"

#include <charconv>
#include <cmath>

namespace devserver {

namespace {

[[noreturn]] void invalid(const std::string &message)
{
    throw ApiError::invalidArgument("Invalid JSON payload received. " + message);
}

} // namespace

Json JsonCheck::parseBody(const std::string &body)
{
    // An empty body is treated as an empty object, so a request without a body is checked as {}.
    if (body.empty())
        return Json::object();
    BoundedJson::Failure failure = BoundedJson::Failure::None;
    std::string message;
    std::optional<Json> tree = BoundedJson::parse(body, failure, &message);
    // Depth and size failures are tested before the missing tree, so they get their own message
    // instead of the generic "Malformed JSON".
    if (failure == BoundedJson::Failure::TooDeep)
        invalid("The payload nests more than " + std::to_string(BoundedJson::kMaxDepth)
                + " levels of objects and lists.");
    if (failure == BoundedJson::Failure::TooLarge)
        invalid("The payload is too large once parsed.");
    if (!tree)
        invalid("Malformed JSON: " + message);
    return std::move(*tree);
}

const Json &JsonCheck::object(const Json &value, const std::string &what)
{
    if (!value.is_object())
        invalid("'" + what + "' must be an object.");
    return value;
}

void JsonCheck::knownKeys(const Json &object, std::initializer_list<std::string_view> allowed,
                          const std::string &what)
{
    // The first unknown key in iteration order is reported; with the default std::map objects,
    // that order is alphabetical.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (std::string_view key : allowed)
            known = known || key == it.key();
        if (!known)
            invalid("Unknown name \"" + it.key() + "\" at '" + what + "': Cannot find field.");
    }
}

std::string JsonCheck::string(const Json &value, const std::string &what)
{
    if (!value.is_string())
        invalid("'" + what + "' must be a string.");
    return value.get<std::string>();
}

bool JsonCheck::boolean(const Json &value, const std::string &what)
{
    if (!value.is_boolean())
        invalid("'" + what + "' must be a boolean.");
    return value.get<bool>();
}

std::int64_t JsonCheck::integer(const Json &value, const std::string &what)
{
    // An unsigned value above INT64_MAX is rejected instead of wrapping.
    if (value.is_number_integer() && !(value.is_number_unsigned()
                                       && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // A whole float is accepted, for example 5.0 gives 5 while 5.5 fails; the 9e15 bound stays
        // below 2^53, so the conversion is exact.
        if (d == std::trunc(d) && std::abs(d) < 9e15)
            return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const std::string &s = value.get_ref<const std::string &>();
        std::int64_t out = 0;
        // from_chars takes an optional '-' but no '+' or whitespace, and the whole string must be
        // consumed: "12" passes, while " 12", "12a" and out-of-range values fail.
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty())
            return out;
    }
    invalid("'" + what + "' must be an integer.");
}

const Json *JsonCheck::find(const Json &object, const char *key)
{
    auto it = object.find(key);
    // A null member counts as absent, so {"x": null} behaves like a missing "x".
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace devserver
