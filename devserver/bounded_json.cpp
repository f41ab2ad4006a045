#include "bounded_json.h"

#include <string>

namespace devserver {

namespace {

// Rough heap cost of nlohmann::json nodes (libstdc++): every value is 16 bytes in its parent,
// a container adds its own allocation, an object member a map node with its key, a string its
// characters beyond the short-string buffer.
constexpr std::size_t kValueBytes = 16;
constexpr std::size_t kContainerBytes = 64;
constexpr std::size_t kMemberBytes = 96;

std::size_t stringBytes(std::size_t length)
{
    return length > 15 ? length + 1 + 32 : 32;
}

class Measure : public nlohmann::json_sax<Json>
{
public:
    BoundedJson::Failure failure = BoundedJson::Failure::None;
    std::string syntaxMessage;

    bool null() override { return add(kValueBytes); }
    bool boolean(bool) override { return add(kValueBytes); }
    bool number_integer(number_integer_t) override { return add(kValueBytes); }
    bool number_unsigned(number_unsigned_t) override { return add(kValueBytes); }
    bool number_float(number_float_t, const string_t &) override { return add(kValueBytes); }
    bool string(string_t &value) override { return add(kValueBytes + stringBytes(value.size())); }
    bool binary(binary_t &value) override { return add(kValueBytes + value.size()); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t &value) override { return add(kMemberBytes + stringBytes(value.size())); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &error) override
    {
        failure = BoundedJson::Failure::Syntax;
        syntaxMessage = error.what();
        return false;
    }

private:
    bool add(std::size_t bytes)
    {
        _bytes += bytes;
        if (_bytes <= BoundedJson::kMaxTreeBytes)
            return true;
        failure = BoundedJson::Failure::TooLarge;
        return false;
    }
    bool open()
    {
        if (++_depth > BoundedJson::kMaxDepth) {
            failure = BoundedJson::Failure::TooDeep;
            return false;
        }
        return add(kValueBytes + kContainerBytes);
    }
    bool close()
    {
        --_depth;
        return true;
    }

    std::size_t _depth = 0;
    std::size_t _bytes = 0;
};

} // namespace

std::optional<Json> BoundedJson::parse(std::string_view text, Failure &failure,
                                       std::string *message)
{
    Measure measure;
    const bool ok = Json::sax_parse(text, &measure);
    failure = measure.failure;
    if (!ok || failure != Failure::None) {
        if (failure == Failure::None)
            failure = Failure::Syntax;
        if (message)
            *message = measure.syntaxMessage;
        return std::nullopt;
    }
    // The same text again, now known to be well-formed and within the bounds.
    return Json::parse(text);
}

} // namespace devserver
