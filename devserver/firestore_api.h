#pragma once

#include "document_store.h"
#include "http_router.h"
#include "query_engine.h"
#include "query_parser.h"
#include "resource_names.h"
#include "value_codec.h"
#include "write_parser.h"

#include <optional>

namespace devserver {

class AuthService;
class TestFaults;

// The document store's REST protocol at /v1/projects/{project}/databases/(default)/documents:
// get, list, createDocument, patch, delete, batchGet, commit, runQuery, runAggregationQuery.
// Every request needs "Authorization: Bearer <ID token issued by this server>"; a "key"
// parameter, when given, must be the project's web API key.
class FirestoreApi : public HttpService {
public:
    FirestoreApi(const ResourceNames &names, DocumentStore &store, AuthService &auth,
                 std::string webApiKey);

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

    // Armed test failures (--test-faults); null in normal runs. Not owned.
    void setTestFaults(TestFaults *faults) { _faults = faults; }

    Json documentJson(const StoredDocument &doc,
                      const std::optional<std::vector<FieldPath>> &mask) const;

private:
    struct Target {
        std::string path; // relative to the documents root
        std::size_t depth = 0;
        std::string verb;
    };
    Target parseTarget(const httplib::Request &request) const;
    void authenticate(const httplib::Request &request) const;

    void get(const Target &target, const httplib::Request &request, httplib::Response &response);
    void list(const Target &target, const httplib::Request &request, httplib::Response &response);
    void create(const Target &target, const httplib::Request &request,
                httplib::Response &response);
    void patch(const Target &target, const httplib::Request &request,
               httplib::Response &response);
    void remove(const Target &target, const httplib::Request &request,
                httplib::Response &response);
    void batchGet(const Json &body, httplib::Response &response);
    void commit(const Json &body, httplib::Response &response);
    void runQuery(const Target &target, const Json &body, httplib::Response &response);
    void runAggregationQuery(const Target &target, const Json &body,
                             httplib::Response &response);

    const ResourceNames &_names;
    DocumentStore &_store;
    AuthService &_auth;
    std::string _webApiKey;
    ValueCodec _codec;
    QueryParser _queryParser;
    WriteParser _writeParser;
    QueryEngine _engine;
    TestFaults *_faults = nullptr;
};

} // namespace devserver
