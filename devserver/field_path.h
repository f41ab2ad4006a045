#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

using Json = nlohmann::json;

// A path to a field inside a document's fields: dot-separated segments, each either a plain
// name [A-Za-z_][A-Za-z_0-9]* or backquoted with ` and \ escaped by \. "__name__" alone is the
// document name.
class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(std::vector<std::string> segments);

    // Throws INVALID_ARGUMENT for a malformed path.
    static FieldPath parse(std::string_view text);

    const std::vector<std::string> &segments() const { return _segments; }
    bool isDocumentName() const;
    // The text form with backquotes exactly where needed, so that equal paths have equal text.
    std::string canonical() const;
    bool isPrefixOf(const FieldPath &other) const;
    bool operator==(const FieldPath &other) const { return _segments == other._segments; }
    bool operator<(const FieldPath &other) const { return _segments < other._segments; }

    // Access inside a fields object (name -> Value JSON), descending through mapValue fields.
    const Json *lookup(const Json &fields) const;
    // Creates the intermediate maps, replacing any non-map value on the way.
    void assign(Json &fields, Json value) const;
    void erase(Json &fields) const;

    static std::string quoteSegment(const std::string &segment);

private:
    std::vector<std::string> _segments;
};

} // namespace devserver
