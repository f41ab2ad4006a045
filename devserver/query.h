#pragma once

#include "field_path.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

using Json = nlohmann::json;

// A parsed structured query. Values are canonical; `orderBy` is the completed order (inequality
// fields, then __name__, appended as the store does), which cursors refer to.
struct Filter {
    enum class Kind { Field, Unary, Composite };
    Kind kind = Kind::Field;
    FieldPath field;
    std::string op; // field and unary operators by name; "AND" / "OR" for composites
    Json value;
    std::vector<Filter> filters;
};

struct Order {
    FieldPath field;
    bool descending = false;
};

struct Cursor {
    std::vector<Json> values;
    bool before = false;
};

struct Query {
    std::string parentPath; // "" for the documents root, else a document path
    std::string collectionId;
    bool allDescendants = false;
    std::optional<Filter> where;
    std::vector<Order> orderBy;
    std::optional<Cursor> startAt;
    std::optional<Cursor> endAt;
    std::int64_t offset = 0;
    std::optional<std::int64_t> limit;
    std::optional<std::vector<FieldPath>> select;
};

struct Aggregation {
    enum class Kind { Count, Sum, Avg };
    std::string alias;
    Kind kind = Kind::Count;
    std::optional<std::int64_t> upTo;
    FieldPath field;
};

} // namespace devserver
