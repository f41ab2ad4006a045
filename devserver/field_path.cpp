#include "field_path.h"

#include "api_error.h"

namespace devserver {

namespace {

// The first character must be a letter or underscore, and later characters may also be digits.
// "a1" and "_x" are plain; "1a", "a-b" and "" are not.
bool isPlain(const std::string &segment)
{
    if (segment.empty())
        return false;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Indexing "fields" with operator[] creates it as null when absent; assign() then turns that null
// into an object.
Json *childFields(Json &value)
{
    auto map = value.find("mapValue");
    if (map == value.end() || !map->is_object())
        return nullptr;
    return &(*map)["fields"];
}

} // namespace

FieldPath::FieldPath(std::vector<std::string> segments) : _segments(std::move(segments)) {}

// Each loop pass reads one segment and then needs either the end or a '.' followed by more text.
// Example: "a.`b.c`.d" gives [a, b.c, d]. "a." fails as an empty segment, ".a" fails because the
// empty plain segment is not plain, and "`a`b" fails with expected '.'. The length limit counts
// the raw text, including quotes and escapes.
FieldPath FieldPath::parse(std::string_view text)
{
    auto bad = [&](const char *why) {
        return ApiError::invalidArgument("Invalid field path \"" + std::string(text) + "\": "
                                         + why + ".");
    };
    if (text.empty())
        throw bad("empty");
    if (text.size() > 1500)
        throw bad("too long");
    std::vector<std::string> segments;
    std::size_t i = 0;
    while (true) {
        std::string segment;
        if (i < text.size() && text[i] == '`') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '\\') {
                    if (i >= text.size() || (text[i] != '`' && text[i] != '\\'))
                        throw bad("bad escape");
                    segment += text[i++];
                } else if (c == '`') {
                    closed = true;
                    break;
                } else {
                    segment += c;
                }
            }
            if (!closed)
                throw bad("unclosed backquote");
            if (segment.empty())
                throw bad("empty segment");
        } else {
            // A plain segment runs to the next dot. A stray backquote or space inside it makes
            // isPlain() fail.
            while (i < text.size() && text[i] != '.')
                segment += text[i++];
            if (!isPlain(segment))
                throw bad("a segment that is not a plain name must be backquoted");
        }
        segments.push_back(std::move(segment));
        if (i == text.size())
            break;
        if (text[i] != '.')
            throw bad("expected '.'");
        ++i;
        if (i == text.size())
            throw bad("empty segment");
    }
    return FieldPath(std::move(segments));
}

bool FieldPath::isDocumentName() const
{
    return _segments.size() == 1 && _segments[0] == "__name__";
}

// Example: "my field" becomes "`my field`", and "a`b" becomes "`a\`b`". A plain name is returned
// unchanged.
std::string FieldPath::quoteSegment(const std::string &segment)
{
    if (isPlain(segment))
        return segment;
    std::string out = "`";
    for (char c : segment) {
        if (c == '`' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '`';
    return out;
}

// Example: segments [a, b.c] give "a.`b.c`".
std::string FieldPath::canonical() const
{
    std::string out;
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (i)
            out += '.';
        out += quoteSegment(_segments[i]);
    }
    return out;
}

// A path counts as a prefix of itself, and the empty path is a prefix of every path.
bool FieldPath::isPrefixOf(const FieldPath &other) const
{
    if (_segments.size() > other._segments.size())
        return false;
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (_segments[i] != other._segments[i])
            return false;
    }
    return true;
}

// Every segment but the last must hold a mapValue with fields. The result points at the last
// segment's Value JSON inside `fields`. An empty path returns nullptr.
const Json *FieldPath::lookup(const Json &fields) const
{
    const Json *level = &fields;
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (!level->is_object())
            return nullptr;
        auto it = level->find(_segments[i]);
        if (it == level->end())
            return nullptr;
        if (i + 1 == _segments.size())
            return &*it;
        auto map = it->find("mapValue");
        if (map == it->end())
            return nullptr;
        auto inner = map->find("fields");
        if (inner == map->end())
            return nullptr;
        level = &*inner;
    }
    return nullptr;
}

// Any intermediate value that is not a map, such as a stringValue, is replaced by an empty map and
// its old value is lost. Example: assigning "a.b" into {} gives
// {"a":{"mapValue":{"fields":{"b":value}}}}.
void FieldPath::assign(Json &fields, Json value) const
{
    Json *level = &fields;
    for (std::size_t i = 0; i + 1 < _segments.size(); ++i) {
        if (!level->is_object())
            *level = Json::object();
        Json &child = (*level)[_segments[i]];
        if (!child.is_object() || !child.contains("mapValue"))
            child = Json{{"mapValue", Json::object()}};
        level = childFields(child);
    }
    if (!level->is_object())
        *level = Json::object();
    (*level)[_segments.back()] = std::move(value);
}

// Does nothing when any intermediate level is missing or not a map. Parent maps left empty are
// kept.
void FieldPath::erase(Json &fields) const
{
    Json *level = &fields;
    for (std::size_t i = 0; i + 1 < _segments.size(); ++i) {
        if (!level->is_object())
            return;
        auto it = level->find(_segments[i]);
        if (it == level->end())
            return;
        auto map = it->find("mapValue");
        if (map == it->end() || !map->is_object())
            return;
        auto inner = map->find("fields");
        if (inner == map->end())
            return;
        level = &*inner;
    }
    if (level->is_object())
        level->erase(_segments.back());
}

} // namespace devserver
