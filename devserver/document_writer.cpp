/*
 * Computes the fields that a write leaves in a document. apply() picks the starting fields by
 * write kind: a transform keeps the current fields, an update without a mask replaces them all,
 * and a masked update copies or erases only the masked paths. The write's transforms then run in
 * order on that result through transformed(), each seeing the ones before it; their results go to
 * transformResults, and the fields are normalized before they are returned.
 */
#include "document_writer.h"

#include "timestamp.h"
#include "value_codec.h"
#include "value_order.h"

#include <limits>

namespace devserver {

namespace {

using Kind = ValueCodec::Kind;

bool isNumber(const Json *v)
{
    if (!v)
        return false;
    Kind k = ValueCodec::kindOf(*v);
    return k == Kind::Integer || k == Kind::Double;
}

// Integer increments clamp instead of wrapping: max plus 1 stays at max, min plus -1 stays at min;
// the sign of b picks the bound, since only an addend of that sign can overflow that way.
Json saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        out = b > 0 ? std::numeric_limits<std::int64_t>::max()
                    : std::numeric_limits<std::int64_t>::min();
    return ValueCodec::integerValue(out);
}

// A missing or non-array value counts as an empty list, as does an array stored without a values
// member.
Json arrayValues(const Json *v)
{
    if (!v || ValueCodec::kindOf(*v) != Kind::Array)
        return Json::array();
    return v->begin().value().value("values", Json::array());
}

// An empty list is written as an arrayValue without a values member.
Json arrayOf(Json values)
{
    return values.empty() ? Json{{"arrayValue", Json::object()}}
                          : Json{{"arrayValue", {{"values", std::move(values)}}}};
}

} // namespace

Json DocumentWriter::apply(const std::optional<Json> &current, const Write &write,
                           std::int64_t commitMicros, std::vector<Json> &transformResults)
{
    Json fields;
    if (write.kind == Write::Kind::Transform) {
        fields = current.value_or(Json::object());
    } else if (!write.mask) {
        fields = write.fields;
    } else {
        fields = current.value_or(Json::object());
        // A masked path that the write's fields lack is erased, so a mask can delete fields.
        for (const FieldPath &path : *write.mask) {
            if (const Json *given = path.lookup(write.fields))
                path.assign(fields, *given);
            else
                path.erase(fields);
        }
    }
    for (const FieldTransform &transform : write.transforms) {
        Json result = transformed(transform.path.lookup(fields), transform, commitMicros);
        transform.path.assign(fields, result);
        // Array transforms report a null value as their result; the others report the value they
        // stored.
        bool arrayOp = transform.kind == FieldTransform::Kind::AppendMissing
            || transform.kind == FieldTransform::Kind::RemoveAll;
        transformResults.push_back(arrayOp ? Json{{"nullValue", nullptr}} : result);
    }
    ValueCodec::normalizeFields(fields);
    return fields;
}

Json DocumentWriter::transformed(const Json *current, const FieldTransform &transform,
                                 std::int64_t commitMicros)
{
    const Json &operand = transform.operand;
    switch (transform.kind) {
    case FieldTransform::Kind::ServerTime:
        return Json{{"timestampValue", Timestamp::fromMicros(commitMicros).format()}};
    case FieldTransform::Kind::Increment:
        // A missing or non-numeric field is replaced by the operand: incrementing a string by 2
        // stores 2.
        if (!isNumber(current))
            return operand;
        if (ValueCodec::kindOf(*current) == Kind::Integer
            && ValueCodec::kindOf(operand) == Kind::Integer)
            return saturatedSum(ValueCodec::integerOf(*current), ValueCodec::integerOf(operand));
        // A double on either side makes the sum a double: 1 plus 0.5 gives 1.5.
        return ValueCodec::doubleValue(ValueCodec::doubleOf(*current)
                                       + ValueCodec::doubleOf(operand));
    case FieldTransform::Kind::Maximum:
    case FieldTransform::Kind::Minimum: {
        if (!isNumber(current))
            return operand;
        int c = ValueOrder::compare(operand, *current);
        // Ties keep the current value: Maximum with operand 5 over 3 stores 5, and over 7 keeps 7.
        bool takeOperand = transform.kind == FieldTransform::Kind::Maximum ? c > 0 : c < 0;
        return takeOperand ? operand : *current;
    }
    case FieldTransform::Kind::AppendMissing: {
        Json values = arrayValues(current);
        // Each element is checked against the list as it grows, so an element given twice is
        // appended once; duplicates already in the field stay.
        for (const Json &element : operand) {
            bool present = false;
            for (const Json &existing : values)
                present = present || ValueOrder::equal(existing, element);
            if (!present)
                values.push_back(element);
        }
        return arrayOf(std::move(values));
    }
    case FieldTransform::Kind::RemoveAll: {
        Json kept = Json::array();
        // Every occurrence of a matching element is removed, and the rest keep their order.
        for (const Json &existing : arrayValues(current)) {
            bool remove = false;
            for (const Json &element : operand)
                remove = remove || ValueOrder::equal(existing, element);
            if (!remove)
                kept.push_back(existing);
        }
        return arrayOf(std::move(kept));
    }
    }
    return operand;
}

} // namespace devserver
