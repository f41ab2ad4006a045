#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

using Json = nlohmann::json;
class ResourceNames;

// The JSON form of the store's values. Everything that enters the store goes through here and
// comes out canonical, so that the stored text is exactly what is answered:
//   nullValue null; booleanValue bool; integerValue decimal string; doubleValue a number, or
//   "NaN" / "Infinity" / "-Infinity"; timestampValue UTC "Z" text with 0/3/6/9 digits;
//   stringValue; bytesValue padded standard base64; referenceValue a full document name of
//   this database; geoPointValue {"latitude","longitude"}; arrayValue {"values"} or {};
//   mapValue {"fields"} or {}.
class ValueCodec {
public:
    enum class Kind { Null, Boolean, Integer, Double, Timestamp, String, Bytes, Reference,
                      GeoPoint, Array, Map };

    explicit ValueCodec(const ResourceNames &names);

    // Validates one Value and returns its canonical form. `where` names the value in the
    // INVALID_ARGUMENT message.
    Json value(const Json &in, const std::string &where) const;
    // A document's "fields" object (absent or null gives an empty object).
    Json fields(const Json &in, const std::string &where) const;

    // Drops the containers that edits left empty ({"mapValue":{"fields":{}}} -> {"mapValue":{}}).
    static void normalizeFields(Json &fields);

    static Kind kindOf(const Json &canonical);
    static std::int64_t integerOf(const Json &canonical);
    static double doubleOf(const Json &canonical); // integers widened
    static bool isNaN(const Json &canonical);
    static Json integerValue(std::int64_t v);
    static Json doubleValue(double v);

    // A plain JSON rendering of fields, for records handed to search clients: integers and
    // doubles as numbers, timestamps and references as text, bytes as base64 text.
    static Json plainFields(const Json &fields);
    // The reverse, for bodies of the pass API: texts, booleans, null, integers, doubles, objects
    // as maps and lists as arrays. Throws INVALID_ARGUMENT for what the store cannot hold.
    static Json fromPlain(const Json &plain, const std::string &where, int depth = 0);
    static Json fieldsFromPlain(const Json &object, const std::string &where);

    static bool isValidFieldName(const std::string &name);

private:
    Json valueAt(const Json &in, const std::string &where, int depth, bool inArray) const;
    Json fieldsAt(const Json &in, const std::string &where, int depth) const;

    const ResourceNames &_names;
};

} // namespace devserver
