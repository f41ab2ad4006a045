/*
 * Turns the document-store channel's argument maps into typed values, and throws
 * std::invalid_argument naming the key whenever a required entry is absent or of the wrong kind. A
 * CallArguments keeps only a reference to the map it wraps, so that map must outlive it. The
 * static query and writes helpers wrap each nested map in its own CallArguments and build
 * backend::Query and backend::Write values from the result. Optional lists are read through
 * listOf, which treats an absent or null entry as an empty list.
 */
#include "plugins/backend_document_store/call_arguments.h"

#include "plugins/backend_document_store/encodable_conversion.h"

#include <stdexcept>

namespace plugins {

namespace {

// Returns a shared static empty list for an absent or null entry, so callers can loop without
// checking first; any other value that is not a list throws, naming what.
const engine::EncodableList &listOf(const engine::EncodableValue *value, const char *what)
{
    static const engine::EncodableList empty;
    if (!value || value->isNull())
        return empty;
    if (!value->is<engine::EncodableList>())
        throw std::invalid_argument(std::string(what) + " is not a list");
    return *value->getIf<engine::EncodableList>();
}

} // namespace

// The value is checked once here, so that every later lookup can assume a map.
CallArguments::CallArguments(const engine::EncodableValue &arguments)
    : _arguments(arguments)
{
    if (!arguments.is<engine::EncodableMap>())
        throw std::invalid_argument("the arguments are not a map");
}

const engine::EncodableValue *CallArguments::find(const char *key) const
{
    return _arguments.find(key);
}

QString CallArguments::text(const char *key) const
{
    const engine::EncodableValue *value = find(key);
    if (!value || !value->is<std::string>())
        throw std::invalid_argument(std::string("\"") + key + "\" is missing or not a text");
    return QString::fromStdString(*value->getIf<std::string>());
}

// An absent entry, a non-boolean and false all give false, so a flag can never cause an error.
bool CallArguments::flag(const char *key) const
{
    const engine::EncodableValue *value = find(key);
    return value && value->is<bool>() && *value->getIf<bool>();
}

// The conversion goes through EncodableConversion::toVariantMap, so custom field values such as
// timestamps and references become backend kit variants.
QVariantMap CallArguments::map(const char *key) const
{
    const engine::EncodableValue *value = find(key);
    if (!value || !value->is<engine::EncodableMap>())
        throw std::invalid_argument(std::string("\"") + key + "\" is missing or not a map");
    return EncodableConversion::toVariantMap(*value);
}

// Only collection is required; filters, orderBy and startAfter may be absent or null, and without
// a limit the query keeps its default. For example {collection: "users", filters: [{field: "age",
// op: "LESS_THAN", value: 30}], limit: 10} gives one filter and a limit of 10.
backend::Query CallArguments::query(const engine::EncodableValue &value)
{
    CallArguments args(value);
    backend::Query query = backend::Query::collection(args.text("collection"));
    for (const auto &item : listOf(args.find("filters"), "filters")) {
        CallArguments filter(item);
        auto op = backend::Query::opFromName(filter.text("op"));
        if (!op)
            throw std::invalid_argument("unknown filter operator " + filter.text("op").toStdString());
        // A filter without a value gets an invalid QVariant instead of an error.
        const engine::EncodableValue *operand = filter.find("value");
        query.filters.append({filter.text("field"), *op,
                              operand ? EncodableConversion::toVariant(*operand) : QVariant()});
    }
    for (const auto &item : listOf(args.find("orderBy"), "orderBy")) {
        CallArguments order(item);
        query.orderBy.append({order.text("field"), order.flag("descending")});
    }
    if (const engine::EncodableValue *limit = args.find("limit"); limit && !limit->isNull()) {
        // The limit must fit an int: 0 is accepted, while -1 or 2147483648 throws.
        if (!limit->isInteger() || limit->toInt64() < 0 || limit->toInt64() > INT32_MAX)
            throw std::invalid_argument("limit is not a non-negative integer");
        query.limit = static_cast<int>(limit->toInt64());
    }
    for (const auto &item : listOf(args.find("startAfter"), "startAfter"))
        query.startAfter.append(EncodableConversion::toVariant(item));
    return query;
}

// The value must itself be the list. Each entry's kind picks the Write factory: set also reads an
// optional merge flag, update and create require data, and delete needs only path. An unknown kind
// throws, so none of the list is returned.
QList<backend::Write> CallArguments::writes(const engine::EncodableValue &value)
{
    QList<backend::Write> out;
    for (const auto &item : listOf(&value, "writes")) {
        CallArguments write(item);
        const QString kind = write.text("kind");
        const QString path = write.text("path");
        if (kind == QLatin1String("set"))
            out.append(backend::Write::set(path, write.map("data"), write.flag("merge")));
        else if (kind == QLatin1String("update"))
            out.append(backend::Write::update(path, write.map("data")));
        else if (kind == QLatin1String("create"))
            out.append(backend::Write::create(path, write.map("data")));
        else if (kind == QLatin1String("delete"))
            out.append(backend::Write::remove(path));
        else
            throw std::invalid_argument("unknown write kind " + kind.toStdString());
    }
    return out;
}

} // namespace plugins
