#pragma once

#include "http_router.h"
#include "pass_api_keys.h"

#include <optional>
#include <string>
#include <vector>

namespace devserver {

class AuthService;
class Database;
class DocumentStore;
class PaymentMeters;
class TestFaults;

// The pass service's web API, as the desk calls it:
//   POST  /api/pass                          create passes (201 {"passes":[{"id","redemptionValue"}]})
//   PATCH /api/pass, /api/pass/              change "customFields" (the given keys laid over
//                                            the stored ones), "isValid", "validUntil"; a JSON
//                                            body only (else 415)
//   POST  /api/template/{id}/notification    campaign message, recorded under the template
//   POST  /api/payment/meters                daily usage per billing meter
//   POST  /api/payment/manage                payment portal address (no API key)
// "X-API-Key" must be a key this server issued (PassApiKeys), whose account is then the caller;
// a wrong key answers 401 and changes nothing, and is answered before the body is read.
// Errors answer {"error": text}.
class PassApi : public HttpService {
public:
    PassApi(Database &db, DocumentStore &store, AuthService &auth);
    ~PassApi() override;

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;
    // Address of this server, the base of the payment portal address answered.
    void setSiteAddress(const std::string &address) { _siteAddress = address; }
    // Armed test failures (--test-faults); null in normal runs. Not owned.
    void setTestFaults(TestFaults *faults) { _faults = faults; }
    PassApiKeys &keys() { return _keys; }

    struct CreatedPass {
        std::string id;
        std::string redemptionValue;
    };
    // The creation call's effect for `accountId` (also used by seeding). Throws ApiError.
    std::vector<CreatedPass> createPasses(const std::string &accountId, const Json &body);
    void updatePass(const std::string &accountId, const Json &body);

private:
    std::optional<std::string> accountForKey(const httplib::Request &request);
    void notify(const std::string &accountId, const std::string &templateId, const Json &body,
                httplib::Response &response);
    void manage(const Json &body, httplib::Response &response);

    Database &_db;
    DocumentStore &_store;
    AuthService &_auth;
    PaymentMeters *_meters;
    PassApiKeys _keys;
    std::string _siteAddress;
    TestFaults *_faults = nullptr;
};

} // namespace devserver
