#include "payment_meters.h"

#include "api_error.h"
#include "document_store.h"
#include "json_check.h"
#include "ordered_index.h"
#include "sqlite_db.h"
#include "timestamp.h"
#include "value_codec.h"
#include "value_order.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace devserver {

namespace {

constexpr std::int64_t kDay = 86400;

ApiError badRequest(const std::string &message)
{
    return ApiError("INVALID_ARGUMENT", message, 400);
}

// Milliseconds of a stored time: integer milliseconds or a timestamp value.
std::optional<std::int64_t> millisOf(const Json *v)
{
    if (!v)
        return std::nullopt;
    switch (ValueCodec::kindOf(*v)) {
    case ValueCodec::Kind::Integer:
        return ValueCodec::integerOf(*v);
    case ValueCodec::Kind::Timestamp: {
        auto t = Timestamp::parse(v->begin().value().get<std::string>());
        return t ? std::optional<std::int64_t>(t->seconds * 1000 + t->nanos / 1000000)
                 : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

PaymentMeters::PaymentMeters(Database &db, DocumentStore &store) : _db(db), _store(store)
{
    std::lock_guard lock(_db.mutex());
    _db.exec("CREATE TABLE IF NOT EXISTS pass_deliveries("
             " user_id TEXT NOT NULL, channel TEXT NOT NULL, at_ms INTEGER NOT NULL);"
             "CREATE INDEX IF NOT EXISTS pass_deliveries_by_user"
             " ON pass_deliveries(user_id, at_ms);");
}

void PaymentMeters::recordDelivery(const std::string &accountId, const std::string &channel)
{
    std::lock_guard lock(_db.mutex());
    Statement insert = _db.prepare(
        "INSERT INTO pass_deliveries(user_id, channel, at_ms) VALUES(?1, ?2, ?3)");
    insert.bind(1, accountId).bind(2, upper(channel)).bind(3, Timestamp::nowMillis()).run();
}

Json PaymentMeters::usage(const std::string &accountId, const Json &body)
{
    const Json *events = JsonCheck::find(body, "events");
    if (!events || !events->is_array() || events->size() > 20
        || !std::all_of(events->begin(), events->end(),
                        [](const Json &e) { return e.is_string(); }))
        throw badRequest("\"events\" must be a list of meter ids");
    const Json *startJson = JsonCheck::find(body, "start");
    const Json *endJson = JsonCheck::find(body, "end");
    if (!startJson || !endJson || !startJson->is_number_integer()
        || !endJson->is_number_integer())
        throw badRequest("\"start\" and \"end\" must be whole seconds");
    if (body.value("group", Json("day")) != "day")
        throw badRequest("\"group\" must be \"day\"");
    const std::int64_t start = startJson->get<std::int64_t>();
    const std::int64_t end = endJson->get<std::int64_t>();
    if (start < 0 || end < start || end > 253402300799)
        throw badRequest("\"start\" and \"end\" must give a range of times");

    const std::int64_t firstDay = start / kDay * kDay;
    std::vector<std::map<std::int64_t, std::int64_t>> counts(6);
    auto add = [&](std::size_t meter, std::int64_t millis) {
        std::int64_t seconds = millis / 1000;
        if (seconds >= start && seconds <= end)
            ++counts[meter][seconds / kDay * kDay];
    };
    Database::ReadScope scope(_db);
    const std::string ownerKey = *ValueOrder::equalityKey(Json{{"stringValue", accountId}});
    forEachTime("passes", "created", {{"customFields", "membershipMaxArrivals"}}, ownerKey, start,
                end,
                [&](const Json &fields, std::int64_t created) {
                    const Json *max =
                        FieldPath({"customFields", "membershipMaxArrivals"}).lookup(fields);
                    bool oneTime = max && ValueOrder::equal(*max, Json{{"stringValue", "1"}});
                    add(oneTime ? 1 : 0, created);
                });
    forEachTime("scan_events", "scanTime", {}, ownerKey, start, end,
                [&](const Json &, std::int64_t time) { add(2, time); });
    Statement deliveries = _db.prepare("SELECT channel, at_ms FROM pass_deliveries"
                                       " WHERE user_id = ?1 AND at_ms BETWEEN ?2 AND ?3");
    deliveries.bind(1, accountId).bind(2, start * 1000).bind(3, end * 1000 + 999);
    while (deliveries.step()) {
        std::string channel = deliveries.columnText(0);
        std::size_t meter = channel == "SMS" ? 3 : channel == "WHATSAPP" ? 4
            : channel == "VIBER"                                     ? 5
                                                                     : 99;
        if (meter != 99)
            add(meter, deliveries.columnInt(1));
    }

    const bool everyDay = (end - firstDay) / kDay < 366;
    Json out = Json::array();
    for (std::size_t i = 0; i < events->size(); ++i) {
        Json points = Json::array();
        if (i < counts.size()) {
            if (everyDay) {
                for (std::int64_t day = firstDay; day <= end; day += kDay) {
                    auto it = counts[i].find(day);
                    points.push_back({{"start_time", day},
                                      {"aggregated_value", it == counts[i].end() ? 0
                                                                                 : it->second}});
                }
            } else {
                for (const auto &[day, n] : counts[i])
                    points.push_back({{"start_time", day}, {"aggregated_value", n}});
            }
        }
        out.push_back(std::move(points));
    }
    return out;
}

void PaymentMeters::forEachTime(
    const std::string &collection, const std::string &timeField,
    const std::vector<std::vector<std::string>> &fields, const std::string &ownerKey,
    std::int64_t start, std::int64_t end,
    const std::function<void(const Json &fields, std::int64_t millis)> &visit)
{
    const OrderedIndexDefinition *index = OrderedIndex::find(collection, "userId", timeField);
    if (!index)
        throw ApiError("INTERNAL", "no index of " + collection + " by time", 500);
    // Integer milliseconds and timestamps sort apart: one range of each, a second wider on
    // both sides than the range asked for (a time is counted by its truncated second).
    const auto integerKey = [](std::int64_t millis) {
        return *ValueOrder::orderKey(ValueCodec::integerValue(millis));
    };
    const auto timestampKey = [](std::int64_t seconds) {
        return *ValueOrder::orderKey(Json{{"timestampValue", Timestamp{seconds, 0}.format()}});
    };
    const FieldPath field({timeField});
    std::vector<FieldPath> only = {field};
    for (const std::vector<std::string> &segments : fields)
        only.emplace_back(segments);
    auto each = [&](StoredDocument &&doc) {
        if (auto millis = millisOf(field.lookup(doc.fields)))
            visit(doc.fields, *millis);
    };
    OrderedIndex::scanRange(_db, *index, collection, ownerKey, integerKey((start - 1) * 1000),
                            integerKey((end + 1) * 1000), only, each);
    // Timestamps run from year 0001 to 9999; the range is clamped to that.
    const std::int64_t firstSecond = -62135596800;
    const std::int64_t lastSecond = 253402300799;
    OrderedIndex::scanRange(_db, *index, collection, ownerKey,
                            timestampKey(std::max(firstSecond, start - 1)),
                            timestampKey(std::min(lastSecond, end + 1)), only, each);
}

} // namespace devserver
