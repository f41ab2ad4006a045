#pragma once

#include "field_path.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

using Json = nlohmann::json;

// One stored document: `path` relative to the documents root, `fields` canonical Value JSON
// by name, times in microseconds since the epoch.
struct StoredDocument {
    std::string path;
    Json fields = Json::object();
    std::int64_t createMicros = 0;
    std::int64_t updateMicros = 0;
};

struct Precondition {
    enum class Kind { None, Exists, UpdateTime };
    Kind kind = Kind::None;
    bool exists = false;
    std::int64_t updateMicros = 0;
    std::int32_t updateNanos = 0; // the nanoseconds below the microsecond, which never match
};

struct FieldTransform {
    enum class Kind { ServerTime, Increment, Maximum, Minimum, AppendMissing, RemoveAll };
    FieldPath path;
    Kind kind = Kind::ServerTime;
    Json operand; // a canonical number Value, or the canonical "values" list of an array
};

struct Write {
    enum class Kind { Update, Delete, Transform };
    Kind kind = Kind::Update;
    std::string path;
    Json fields = Json::object();
    std::optional<std::vector<FieldPath>> mask;
    std::vector<FieldTransform> transforms;
    Precondition precondition;
};

struct WriteResult {
    bool hasUpdateTime = false;
    std::int64_t updateMicros = 0;
    std::vector<Json> transformResults;
};

struct CommitResult {
    std::vector<WriteResult> results;
    std::int64_t commitMicros = 0;
};

} // namespace devserver
