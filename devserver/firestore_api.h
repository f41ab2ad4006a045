#pragma once

#include "access_rules.h"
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
class SearchKeys;
class TestFaults;

// The document store's REST protocol at /v1/projects/{project}/databases/(default)/documents:
// get, list, createDocument, patch, delete, batchGet, commit, runQuery, runAggregationQuery.
// Every request needs "Authorization: Bearer <ID token issued by this server>"; a "key"
// parameter, when given, must be the project's web API key. Every read, query and write is
// then held to the security rules (AccessRules). With test faults armed, "Bearer owner" is
// the administrator that skips the rules, as on the store's emulator.
class FirestoreApi : public HttpService {
public:
    // `openRules`: see AccessRules (tests only).
    FirestoreApi(const ResourceNames &names, DocumentStore &store, AuthService &auth,
                 std::string webApiKey, bool openRules = false);

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

    // Armed test failures (--test-faults); null in normal runs. Not owned.
    void setTestFaults(TestFaults *faults) { _faults = faults; }
    // Issues the search key of every account document written here (see SearchKeys); null:
    // none is issued. Not owned.
    void setSearchKeys(const SearchKeys *keys) { _searchKeys = keys; }

    Json documentJson(const StoredDocument &doc,
                      const std::optional<std::vector<FieldPath>> &mask) const;

private:
    struct Target {
        std::string path; // relative to the documents root
        std::size_t depth = 0;
        std::string verb;
        AccessRules::Login login;
    };
    Target parseTarget(const httplib::Request &request);
    Caller authenticate(const httplib::Request &request) const;
    void checkRead(const Target &target, const std::string &path, const StoredDocument *doc);
    // Decided from the query alone (AccessRules::mayQuery), before any document is read.
    void checkQuery(const Target &target, const Query &query);
    CommitResult commitChecked(const Target &target, const std::vector<Write> &writes);

    void get(const Target &target, const httplib::Request &request, httplib::Response &response);
    void list(const Target &target, const httplib::Request &request, httplib::Response &response);
    void create(const Target &target, const httplib::Request &request,
                httplib::Response &response);
    void patch(const Target &target, const httplib::Request &request,
               httplib::Response &response);
    void remove(const Target &target, const httplib::Request &request,
                httplib::Response &response);
    void batchGet(const Target &target, const Json &body, httplib::Response &response);
    void commit(const Target &target, const Json &body, httplib::Response &response);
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
    AccessRules _rules;
    TestFaults *_faults = nullptr;
    const SearchKeys *_searchKeys = nullptr;
};

} // namespace devserver
