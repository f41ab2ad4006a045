#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace devserver {

using Json = nlohmann::json;
class Database;
class DocumentStore;

// Daily usage of an account per billing meter, computed from what the account really did. The
// request names the meters in the desk's category order; the i-th meter counts:
//   0 long-term passes   passes created that day, except one-visit passes
//   1 one-time passes    passes created that day whose "membershipMaxArrivals" is "1"
//   2 pass updates       scans of the account's passes that day (`scan_events`)
//   3 SMS, 4 WhatsApp, 5 Viber   digital passes sent that day through the channel
// Days are UTC days; buckets start at midnight. A range of more than 366 days answers only the
// days with usage. A time is integer milliseconds or a timestamp. Passes and scans are counted
// from the ordered indexes of their times by "userId" (and a pass's visit limit), so a request
// reads the index rows of its range and not one document.
class PaymentMeters {
public:
    PaymentMeters(Database &db, DocumentStore &store);

    // Body {"user", "events", "start", "end", "group": "day"}; answers one list per event.
    Json usage(const std::string &accountId, const Json &body);
    void recordDelivery(const std::string &accountId, const std::string &channel);

private:
    // Calls `visit` with the time in milliseconds of each document of `collection` (a root
    // collection with an ordered index of times by `equalityFields` and `timeField`) whose equality
    // fields hold `equalityValues` and whose time may lie in start .. end seconds, read from
    // that index alone; the caller still tests the range exactly.
    void forEachTime(const std::string &collection, const std::vector<std::string> &equalityFields,
                     const std::vector<Json> &equalityValues, const std::string &timeField,
                     std::int64_t start, std::int64_t end,
                     const std::function<void(std::int64_t millis)> &visit);

    Database &_db;
    DocumentStore &_store;
};

} // namespace devserver
