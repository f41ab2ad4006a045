#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

// A plug-in's own typed value (a timestamp, a field deletion, a document reference ...). The
// codec extension that writes it recognises it by `typeId`; two custom values compare by that id
// and then by their `orderKey`, which the extension fills so that equality and map keys work.
struct CustomEncodableValue
{
    int typeId = 0;
    std::any value;
    std::string orderKey;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using EncodableBytes = std::vector<uint8_t>;

// One value of the standard message codec: null, a boolean, a 32- or 64-bit integer, a double, a
// UTF-8 text, bytes, a list, a map, or a plug-in's custom value. Values are ordered (kind first,
// then content) so that they can be map keys.
class EncodableValue
{
public:
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 EncodableBytes, EncodableList, EncodableMap,
                                 CustomEncodableValue>;

    EncodableValue() = default;
    EncodableValue(const char *text)
        : _value(std::string(text))
    {
    }
    template<typename T>
        requires(!std::is_same_v<std::decay_t<T>, EncodableValue>
                 && std::is_constructible_v<Variant, T>)
    EncodableValue(T &&value)
        : _value(std::forward<T>(value))
    {
    }

    const Variant &variant() const { return _value; }
    Variant &variant() { return _value; }

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    template<typename T>
    bool is() const
    {
        return std::holds_alternative<T>(_value);
    }
    template<typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&_value);
    }
    template<typename T>
    T *getIf()
    {
        return std::get_if<T>(&_value);
    }

    // Either integer width as 64 bits; 0 for anything else.
    bool isInteger() const { return is<int32_t>() || is<int64_t>(); }
    int64_t toInt64() const;

    // The value under a text key of a map value, or nullptr.
    const EncodableValue *find(const std::string &key) const;

    friend bool operator==(const EncodableValue &a, const EncodableValue &b);
    friend bool operator<(const EncodableValue &a, const EncodableValue &b);

private:
    Variant _value;
};

} // namespace engine
