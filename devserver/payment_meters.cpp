/*
 * Counts an account's billable usage per UTC day. recordDelivery logs each sent pass by channel in
 * pass_deliveries. usage validates the request, then gathers pass creations and scans from ordered
 * indexes through forEachTime and deliveries from that table, adding each time into a per-meter
 * map from day start to count. The answer gives, for each requested event position, either every
 * day of the range zero-filled or, for ranges of 366 days or more, only the days present in the
 * map.
 */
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
    // The index by user and time lets usage read one account's deliveries in a millisecond range
    // without scanning the whole table.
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
    // Channels are stored upper-cased, so usage's comparison with "SMS", "WHATSAPP" and "VIBER"
    // matches whatever case the caller used.
    insert.bind(1, accountId).bind(2, upper(channel)).bind(3, Timestamp::nowMillis()).run();
}

Json PaymentMeters::usage(const std::string &accountId, const Json &body)
{
    const Json *events = JsonCheck::find(body, "events");
    // At most 20 meters may be named; positions past the six computed ones are accepted and answer
    // empty lists.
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
    // 253402300799 is the last second of year 9999, the same bound forEachTime clamps timestamps
    // to; requiring start ≥ 0 keeps the divisions by kDay landing on midnights.
    if (start < 0 || end < start || end > 253402300799)
        throw badRequest("\"start\" and \"end\" must give a range of times");

    // Example: start 90000 gives firstDay 86400, the midnight at or before start and the first
    // bucket an every-day answer lists.
    const std::int64_t firstDay = start / kDay * kDay;
    std::vector<std::map<std::int64_t, std::int64_t>> counts(6);
    // Times come in order, so most fall on the day of the one before: that day's count is kept
    // at hand (a map's values stay where they are).
    struct LastDay
    {
        std::int64_t day = -1;
        std::int64_t *count = nullptr;
    };
    std::vector<LastDay> last(counts.size());
    // Drops times whose truncated second lies outside start .. end, since forEachTime reads one
    // second wider on each side; n of -1 takes a pass back out of a meter.
    auto add = [&](std::size_t meter, std::int64_t millis, std::int64_t n) {
        const std::int64_t seconds = millis / 1000;
        if (seconds < start || seconds > end)
            return;
        const std::int64_t day = seconds / kDay * kDay;
        LastDay &at = last[meter];
        // A meter's first time, or a time on a new day, looks the day up again, inserting a zero
        // count if it is absent.
        if (!at.count || at.day != day)
            at = {day, &counts[meter][day]};
        *at.count += n;
    };
    Database::ReadScope scope(_db);
    const Json owner = {{"stringValue", accountId}};
    // Every pass counts as long-term, but those of one visit, which move to the one-time meter.
    forEachTime("passes", {"userId"}, {owner}, "created", start, end,
                [&](std::int64_t created) { add(0, created, 1); });
    // These one-visit passes were already counted in meter 0 by the scan above, so each is
    // subtracted there and counted in meter 1 instead.
    forEachTime("passes", {"userId", "customFields.membershipMaxArrivals"},
                {owner, Json{{"stringValue", "1"}}}, "created", start, end,
                [&](std::int64_t created) {
                    add(0, created, -1);
                    add(1, created, 1);
                });
    // Each scan of the account's passes is one pass update in meter 2, dated by its scanTime.
    forEachTime("scan_events", {"userId"}, {owner}, "scanTime", start, end,
                [&](std::int64_t time) { add(2, time, 1); });
    Statement deliveries = _db.prepare("SELECT channel, at_ms FROM pass_deliveries"
                                       " WHERE user_id = ?1 AND at_ms BETWEEN ?2 AND ?3");
    // The millisecond bounds cover whole seconds: end 100 admits at_ms up to 100999, and add still
    // truncates and tests each time.
    deliveries.bind(1, accountId).bind(2, start * 1000).bind(3, end * 1000 + 999);
    while (deliveries.step()) {
        std::string channel = deliveries.columnText(0);
        // Any other channel maps to 99 and is not counted.
        std::size_t meter = channel == "SMS" ? 3 : channel == "WHATSAPP" ? 4
            : channel == "VIBER"                                     ? 5
                                                                     : 99;
        if (meter != 99)
            add(meter, deliveries.columnInt(1), 1);
    }

    // Example: firstDay 0 and end 365 * 86400 give 365 < 366, so all 366 days are listed; one day
    // more and the answer lists only days in the map.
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
                // A sparse answer can include days whose count netted to zero, such as a day with
                // only one-visit passes in meter 0, because the map keeps their entries.
                for (const auto &[day, n] : counts[i])
                    points.push_back({{"start_time", day}, {"aggregated_value", n}});
            }
        }
        out.push_back(std::move(points));
    }
    return out;
}

void PaymentMeters::forEachTime(const std::string &collection,
                                const std::vector<std::string> &equalityFields,
                                const std::vector<Json> &equalityValues,
                                const std::string &timeField, std::int64_t start, std::int64_t end,
                                const std::function<void(std::int64_t millis)> &visit)
{
    // The index must exist for exactly these fields; without it the request fails with a 500
    // rather than reading documents.
    const OrderedIndexDefinition *index =
        OrderedIndex::find(collection, equalityFields, timeField, true);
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
    // The time is read from the index's order key: no document is read.
    auto each = [&](std::string_view key) {
        if (auto millis = ValueOrder::millisOfOrderKey(key))
            visit(*millis);
    };
    // Example: start 100 and end 200 scan integer keys between 99000 and 201000 milliseconds, one
    // second wider on each side.
    OrderedIndex::scanKeys(_db, *index, collection, equalityValues, integerKey((start - 1) * 1000),
                           integerKey((end + 1) * 1000), each);
    // Timestamps run from year 0001 to 9999; the range is clamped to that.
    const std::int64_t firstSecond = -62135596800;
    const std::int64_t lastSecond = 253402300799;
    // Both scans feed the same callback; a document's time is either an integer or a timestamp, so
    // it lies in only one of the two ranges.
    OrderedIndex::scanKeys(_db, *index, collection, equalityValues,
                           timestampKey(std::max(firstSecond, start - 1)),
                           timestampKey(std::min(lastSecond, end + 1)), each);
}

} // namespace devserver
