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
// days with usage. Passes and scans are read through their ordered indexes by "userId" and
// time, so a request reads the documents of its range, not every document of the account.
class PaymentMeters {
public:
    PaymentMeters(Database &db, DocumentStore &store);

    // Body {"user", "events", "start", "end", "group": "day"}; answers one list per event.
    Json usage(const std::string &accountId, const Json &body);
    void recordDelivery(const std::string &accountId, const std::string &channel);

private:
    // Calls `visit` with the time in milliseconds of each document of `collection` (a root
    // collection with an ordered index by "userId" and `timeField`) of the account whose time
    // may lie in start .. end seconds, and its `fields` (canonical paths) where present; the
    // caller still tests the range exactly.
    void forEachTime(const std::string &collection, const std::string &timeField,
                     const std::vector<std::vector<std::string>> &fields,
                     const std::string &ownerKey, std::int64_t start, std::int64_t end,
                     const std::function<void(const Json &fields, std::int64_t millis)> &visit);

    Database &_db;
    DocumentStore &_store;
};

} // namespace devserver
