/*
 * Turns each write of a commit, and the query-string preconditions and field masks of
 * single-document calls, into Write, FieldTransform, Precondition and FieldPath values. parse
 * checks the write's shape and resolves document names through ResourceNames. It canonicalizes
 * fields and transform operands through ValueCodec, then hands the nested parts to transform,
 * fieldPaths and precondition. The checks here throw ApiError::invalidArgument with a message
 * built from the path of the offending part, such as writes[2].update.name, so each error points
 * into the request.
 */
#include "write_parser.h"

#include "api_error.h"
#include "json_check.h"
#include "resource_names.h"
#include "timestamp.h"
#include "value_codec.h"

namespace devserver {

namespace {

using Kind = ValueCodec::Kind;

Precondition updateTimePrecondition(const std::string &text)
{
    auto t = Timestamp::parse(text);
    // Text that does not parse is rejected rather than treated as no precondition.
    if (!t)
        throw ApiError::invalidArgument("Invalid updateTime precondition \"" + text + "\".");
    Precondition p;
    p.kind = Precondition::Kind::UpdateTime;
    p.updateMicros = t->toMicros();
    p.updateNanos = t->nanos % 1000;
    return p;
}

} // namespace

// Both references are kept, so names and codec must outlive the parser.
WriteParser::WriteParser(const ResourceNames &names, const ValueCodec &codec)
    : _names(names), _codec(codec)
{
}

Write WriteParser::parse(const Json &in, std::size_t index) const
{
    // what carries the write's index, so every message below names the failing write.
    const std::string what = "writes[" + std::to_string(index) + "]";
    JsonCheck::object(in, what);
    // Unknown keys are rejected up front, so a misspelled option is not silently ignored.
    JsonCheck::knownKeys(in, {"update", "delete", "transform", "updateMask", "updateTransforms",
                              "currentDocument"},
                         what);
    const Json *update = JsonCheck::find(in, "update");
    const Json *del = JsonCheck::find(in, "delete");
    const Json *transform = JsonCheck::find(in, "transform");
    // Each write holds exactly one operation; none or several all throw.
    if ((update ? 1 : 0) + (del ? 1 : 0) + (transform ? 1 : 0) != 1)
        throw ApiError::invalidArgument(what + " must hold exactly one of update, delete, "
                                               "transform.");
    // The update branch does not set write.kind, so an update keeps Write's default kind.
    Write write;
    if (update) {
        JsonCheck::object(*update, what + ".update");
        JsonCheck::knownKeys(*update, {"name", "fields", "createTime", "updateTime"},
                             what + ".update");
        const Json *name = JsonCheck::find(*update, "name");
        if (!name)
            throw ApiError::invalidArgument(what + ".update needs a name.");
        write.path = _names.documentPath(JsonCheck::string(*name, what + ".update.name"));
        // A missing fields key is passed on as null, which ValueCodec::fields turns into an empty
        // object.
        write.fields = _codec.fields(update->value("fields", Json()), what + ".update.fields");
        // Without updateMask the mask stays at its default, while a mask object lacking fieldPaths
        // gives an empty list.
        if (const Json *mask = JsonCheck::find(in, "updateMask"))
            write.mask = fieldPaths(*mask, what + ".updateMask");
        // Each update transform goes through transform in request order, and write.transforms
        // keeps that order.
        if (const Json *transforms = JsonCheck::find(in, "updateTransforms")) {
            if (!transforms->is_array())
                throw ApiError::invalidArgument(what + ".updateTransforms must be a list.");
            for (const Json &t : *transforms)
                write.transforms.push_back(this->transform(t, what + ".updateTransforms"));
        }
    } else {
        // updateMask and updateTransforms on a delete or transform write are an error rather than
        // being ignored.
        if (JsonCheck::find(in, "updateMask") || JsonCheck::find(in, "updateTransforms"))
            throw ApiError::invalidArgument(what + ": updateMask and updateTransforms go with "
                                                   "update only.");
        if (del) {
            write.kind = Write::Kind::Delete;
            // delete is the document name itself, given as a string.
            write.path = _names.documentPath(JsonCheck::string(*del, what + ".delete"));
        } else {
            write.kind = Write::Kind::Transform;
            JsonCheck::object(*transform, what + ".transform");
            JsonCheck::knownKeys(*transform, {"document", "fieldTransforms"}, what + ".transform");
            const Json *document = JsonCheck::find(*transform, "document");
            if (!document)
                throw ApiError::invalidArgument(what + ".transform needs a document.");
            write.path = _names.documentPath(JsonCheck::string(*document, what + ".document"));
            const Json *list = JsonCheck::find(*transform, "fieldTransforms");
            // fieldTransforms is required here, unlike updateTransforms, though an empty list
            // passes.
            if (!list || !list->is_array())
                throw ApiError::invalidArgument(what + ".transform needs fieldTransforms.");
            for (const Json &t : *list)
                write.transforms.push_back(this->transform(t, what + ".fieldTransforms"));
        }
    }
    // The precondition is read for all three kinds of write.
    if (const Json *current = JsonCheck::find(in, "currentDocument"))
        write.precondition = precondition(*current, what + ".currentDocument");
    return write;
}

FieldTransform WriteParser::transform(const Json &in, const std::string &what) const
{
    JsonCheck::object(in, what);
    JsonCheck::knownKeys(in, {"fieldPath", "setToServerValue", "increment", "maximum", "minimum",
                              "appendMissingElements", "removeAllFromArray"},
                         what);
    const Json *path = JsonCheck::find(in, "fieldPath");
    // After knownKeys, the object must have exactly two keys: fieldPath and one transform.
    // {fieldPath, increment, maximum} has size 3 and is rejected.
    if (!path || in.size() != 2)
        throw ApiError::invalidArgument(what + " needs a fieldPath and exactly one transform.");
    FieldTransform t;
    t.path = FieldPath::parse(JsonCheck::string(*path, what + ".fieldPath"));
    // __name__ names the document rather than a field, so it cannot be transformed.
    if (t.path.isDocumentName())
        throw ApiError::invalidArgument(what + ": __name__ cannot be transformed.");
    // The loop skips fieldPath and handles the one remaining key.
    for (auto it = in.begin(); it != in.end(); ++it) {
        const std::string &key = it.key();
        if (key == "fieldPath")
            continue;
        if (key == "setToServerValue") {
            // Any value other than the exact string REQUEST_TIME, including a non-string, is
            // rejected.
            if (it.value() != "REQUEST_TIME")
                throw ApiError::invalidArgument(what + ": setToServerValue must be REQUEST_TIME.");
            t.kind = FieldTransform::Kind::ServerTime;
        } else if (key == "increment" || key == "maximum" || key == "minimum") {
            t.kind = key == "increment" ? FieldTransform::Kind::Increment
                : key == "maximum"      ? FieldTransform::Kind::Maximum
                                        : FieldTransform::Kind::Minimum;
            // The operand is first canonicalized by the codec and must then be an integer or a
            // double.
            t.operand = _codec.value(it.value(), what + "." + key);
            Kind kind = ValueCodec::kindOf(t.operand);
            if (kind != Kind::Integer && kind != Kind::Double)
                throw ApiError::invalidArgument(what + ": " + key + " takes a number.");
        } else {
            t.kind = key == "appendMissingElements" ? FieldTransform::Kind::AppendMissing
                                                    : FieldTransform::Kind::RemoveAll;
            // The list object is wrapped as an arrayValue so the codec checks it like any array.
            // The stored operand is its values list, or an empty array for {}.
            Json array = _codec.value(Json{{"arrayValue", it.value()}}, what + "." + key);
            t.operand = array.begin().value().value("values", Json::array());
        }
    }
    return t;
}

Precondition WriteParser::precondition(const Json &in, const std::string &what) const
{
    JsonCheck::object(in, what);
    JsonCheck::knownKeys(in, {"exists", "updateTime"}, what);
    const Json *exists = JsonCheck::find(in, "exists");
    const Json *updateTime = JsonCheck::find(in, "updateTime");
    // An empty object, or one with neither key, returns a default-constructed Precondition.
    if (exists && updateTime)
        throw ApiError::invalidArgument(what + " holds at most one of exists and updateTime.");
    if (exists) {
        Precondition p;
        p.kind = Precondition::Kind::Exists;
        p.exists = JsonCheck::boolean(*exists, what + ".exists");
        return p;
    }
    if (updateTime)
        return updateTimePrecondition(JsonCheck::string(*updateTime, what + ".updateTime"));
    return {};
}

Precondition WriteParser::precondition(const httplib::Request &request) const
{
    // These follow the same rules as the JSON form; exists accepts only the exact texts true and
    // false.
    bool hasExists = request.has_param("currentDocument.exists");
    bool hasTime = request.has_param("currentDocument.updateTime");
    if (hasExists && hasTime)
        throw ApiError::invalidArgument("Give at most one of currentDocument.exists and "
                                        "currentDocument.updateTime.");
    if (hasExists) {
        std::string v = request.get_param_value("currentDocument.exists");
        if (v != "true" && v != "false")
            throw ApiError::invalidArgument("currentDocument.exists must be true or false.");
        Precondition p;
        p.kind = Precondition::Kind::Exists;
        p.exists = v == "true";
        return p;
    }
    if (hasTime)
        return updateTimePrecondition(request.get_param_value("currentDocument.updateTime"));
    return {};
}

std::optional<std::vector<FieldPath>> WriteParser::fieldPaths(const httplib::Request &request,
                                                              const std::string &name)
{
    // Each repeated occurrence of the parameter is one path, kept in order. A count of zero gives
    // nullopt, so callers can tell an absent mask from a given one.
    std::size_t count = request.get_param_value_count(name);
    if (count == 0)
        return std::nullopt;
    std::vector<FieldPath> out;
    for (std::size_t i = 0; i < count; ++i) {
        FieldPath path = FieldPath::parse(request.get_param_value(name, i));
        if (path.isDocumentName())
            throw ApiError::invalidArgument(name + " may not name __name__.");
        out.push_back(std::move(path));
    }
    return out;
}

std::vector<FieldPath> WriteParser::fieldPaths(const Json &mask, const std::string &what)
{
    JsonCheck::object(mask, what);
    JsonCheck::knownKeys(mask, {"fieldPaths"}, what);
    std::vector<FieldPath> out;
    // Unlike the query form, a missing fieldPaths gives an empty list, not an absent one.
    if (const Json *list = JsonCheck::find(mask, "fieldPaths")) {
        if (!list->is_array())
            throw ApiError::invalidArgument(what + ".fieldPaths must be a list.");
        for (const Json &p : *list) {
            FieldPath path = FieldPath::parse(JsonCheck::string(p, what + ".fieldPaths"));
            if (path.isDocumentName())
                throw ApiError::invalidArgument(what + " may not name __name__.");
            out.push_back(std::move(path));
        }
    }
    return out;
}

} // namespace devserver
