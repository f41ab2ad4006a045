/*
 * Serves the /v1/ document REST calls. parseTarget() splits and validates the URL, authenticates
 * the caller and resolves the rules login. handle() then dispatches on HTTP method, path depth and
 * ":verb" to get, list, create, patch, remove, batchGet, commit, runQuery or runAggregationQuery.
 * Reads run under a Database::ReadScope and pass the access rules before any answer is built.
 * Writes go through commitChecked(), which gives the rules each document's content before and
 * after inside the store's commit, then issues search keys for account documents. When _faults is
 * set, injected failures or denials fire before the store is touched.
 */
#include "firestore_api.h"

#include "api_error.h"
#include "auth_service.h"
#include "crypto.h"
#include "json_check.h"
#include "search_keys.h"
#include "test_faults.h"
#include "timestamp.h"

#include <algorithm>

namespace devserver {

namespace {

// commit() rejects a request with more writes than this.
constexpr std::size_t kMaxWrites = 500;
// A ":verb" outside this list is answered NOT_FOUND. A listed verb that handle() does not serve is
// answered UNIMPLEMENTED.
const char *const kVerbs[] = {"batchGet", "commit", "runQuery", "runAggregationQuery",
                              "beginTransaction", "rollback", "listCollectionIds", "batchWrite",
                              "listDocuments", "partitionQuery", "listen", "write"};

// The current server time, shared by every entry of one response.
std::string readTime()
{
    return Timestamp::fromMicros(Timestamp::nowMicros()).format();
}

void refuseTransactions(const Json &body)
{
    for (const char *key : {"transaction", "newTransaction", "readTime"}) {
        if (body.contains(key))
            throw ApiError::invalidArgument(std::string(key)
                                            + " is not supported by this server.");
    }
}

// Example: 1 500 000 micros gives whole-second text for second 1. Its last character is then
// replaced by ".500000Z", so even a zero fraction prints as ".000000".
std::string microsText(std::int64_t micros)
{
    // Update times are answered with all six digits, so that a client can send them back as
    // an updateTime precondition unchanged.
    Timestamp t = Timestamp::fromMicros(micros);
    std::string text = Timestamp{t.seconds, 0}.format();
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%06d", (t.nanos / 1000) % 1000000);
    return text.substr(0, text.size() - 1) + "." + fraction + "Z";
}

// Fails the whole write when a test armed a write fault on one of its collections.
void refuseArmedWrite(TestFaults *faults, const std::vector<Write> &writes)
{
    // Asks the faults with the paths of every write in the request, so a fault armed on any one
    // collection fails the whole request.
    if (!faults)
        return;
    std::vector<std::string> paths;
    for (const Write &write : writes)
        paths.push_back(write.path);
    switch (faults->takeCommitFault(paths)) {
    case TestFaults::CommitFault::None:
        return;
    case TestFaults::CommitFault::Unavailable:
        throw ApiError("UNAVAILABLE", "Injected test fault: the write failed.");
    case TestFaults::CommitFault::Denied:
        throw ApiError::permissionDenied("Injected test fault: the write was refused.");
    }
}

} // namespace

// The rules resolve an email to its account's uid through `auth`, or to nullopt when no account
// has that email.
FirestoreApi::FirestoreApi(const ResourceNames &names, DocumentStore &store, AuthService &auth,
                           std::string webApiKey, bool openRules)
    : _names(names), _store(store), _auth(auth), _webApiKey(std::move(webApiKey)),
      _codec(names), _queryParser(_codec), _writeParser(names, _codec), _engine(store, names),
      _rules(store, openRules, [&auth](const std::string &email) -> std::optional<std::string> {
          const auto account = auth.findByEmail(email);
          return account ? std::optional(account->uid) : std::nullopt;
      })
{
}

bool FirestoreApi::handles(const std::string &path) const
{
    return path.rfind("/v1/", 0) == 0;
}

// Splits the raw path, before percent-decoding, so an encoded '/' or ':' inside an id cannot form
// a segment or a verb. Example: ".../documents/rooms/r1/messages:runQuery" gives verb runQuery,
// path rooms/r1/messages and depth 3. Authentication runs before the project and database checks,
// so a bad token fails as UNAUTHENTICATED even when the project is wrong.
FirestoreApi::Target FirestoreApi::parseTarget(const httplib::Request &request)
{
    std::string raw = HttpRouter::rawPath(request).substr(1);
    std::vector<std::string> segments;
    for (std::size_t start = 0;;) {
        std::size_t slash = raw.find('/', start);
        segments.push_back(raw.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    Target target;
    std::string &last = segments.back();
    std::size_t colon = last.rfind(':');
    if (colon != std::string::npos) {
        std::string verb = last.substr(colon + 1);
        if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
            throw ApiError::notFound("Method :" + verb + " is not served here.");
        target.verb = verb;
        last.resize(colon);
    }
    for (std::string &s : segments)
        s = HttpRouter::percentDecode(s, false);
    if (segments.size() < 6 || segments[0] != "v1" || segments[1] != "projects"
        || segments[3] != "databases" || segments[5] != "documents")
        throw ApiError::notFound("Not Found");
    const Caller caller = authenticate(request);
    if (segments[2] != _names.project())
        throw ApiError::permissionDenied("Permission denied on resource project " + segments[2]
                                         + ".");
    if (segments[4] != "(default)")
        throw ApiError::notFound("The database " + segments[4] + " does not exist for project "
                                 + _names.project() + ".");
    // Depth is the number of ids after "documents": even and positive is a document, odd is a
    // collection, and 0 is the documents root.
    std::vector<std::string> rest(segments.begin() + 6, segments.end());
    for (const std::string &id : rest) {
        if (!ResourceNames::isValidId(id))
            throw ApiError::invalidArgument("Invalid document or collection id \"" + id + "\".");
    }
    target.path = ResourceNames::joinPath(rest, rest.size());
    target.depth = rest.size();
    target.login = _rules.login(caller);
    return target;
}

// The key parameter is optional, but a non-empty key that does not match is rejected; the
// comparison takes constant time. A verified token whose uid has no account is still
// unauthenticated. `check` only picks which message is sent.
Caller FirestoreApi::authenticate(const httplib::Request &request) const
{
    // The bearer token is what authorises here; an empty key counts as none.
    const std::string key = request.has_param("key") ? request.get_param_value("key") : "";
    if (!key.empty() && !Crypto::constantTimeEquals(key, _webApiKey))
        throw ApiError::invalidArgument("API key not valid. Please pass a valid API key.");
    const std::string header = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    AuthService::TokenCheck check = AuthService::TokenCheck::Invalid;
    Caller caller;
    // With test faults enabled, the literal bearer "owner" gives an admin caller without a token.
    if (_faults && header == prefix + "owner") {
        caller.admin = true;
        return caller;
    }
    std::optional<std::string> uid;
    if (header.size() > prefix.size() && header.compare(0, prefix.size(), prefix) == 0)
        uid = _auth.verifyIdToken(header.substr(prefix.size()), check);
    std::optional<AuthService::Account> account;
    if (uid)
        account = _auth.findByUid(*uid);
    if (!account)
        throw ApiError::unauthenticated(
            check == AuthService::TokenCheck::Expired
                ? "Request had invalid authentication credentials: the ID token has expired."
                : "Request had invalid authentication credentials. Expected a valid ID token.");
    caller.uid = account->uid;
    caller.email = account->email;
    caller.emailVerified = account->emailVerified;
    caller.createdBy = account->createdBy;
    return caller;
}

void FirestoreApi::checkRead(const Target &target, const std::string &path,
                             const StoredDocument *doc)
{
    if (!_rules.mayRead(target.login, path, doc))
        AccessRules::deny();
}

void FirestoreApi::checkQuery(const Target &target, const Query &query)
{
    if (!_rules.mayQuery(target.login, query))
        AccessRules::deny();
}

// Search keys are issued only after the store commit returns. Only non-delete writes to a
// top-level users/<id> path qualify: "users/u1" does, "users/u1/pets/p" does not, because find
// starts just after "users/".
CommitResult FirestoreApi::commitChecked(const Target &target, const std::vector<Write> &writes)
{
    CommitResult result =
        _store.commit(writes, [&](const std::string &path, const Json *before, const Json *after) {
            if (!_rules.mayWrite(target.login, path, before, after))
                AccessRules::deny();
        });
    // An account document written here gets its search key, as the server's own write after.
    std::vector<std::string> accounts;
    for (const Write &write : writes) {
        if (write.kind != Write::Kind::Delete && write.path.rfind("users/", 0) == 0 &&
            write.path.find('/', 6) == std::string::npos)
            accounts.push_back(write.path);
    }
    if (_searchKeys && !accounts.empty())
        _searchKeys->issueMissing(_store, accounts);
    return result;
}

void FirestoreApi::handle(const httplib::Request &request, httplib::Response &response)
{
    Target target = parseTarget(request);
    std::string method = request.method;
    // A POST marked with X-HTTP-Method-Override: PATCH is handled as PATCH.
    if (method == "POST" && request.get_header_value("X-HTTP-Method-Override") == "PATCH")
        method = "PATCH";
    // The root (depth 0) is neither a document nor a collection, so a plain GET or POST on it is
    // not found.
    bool isDocument = target.depth > 0 && target.depth % 2 == 0;
    bool isCollection = target.depth % 2 == 1;
    // Verbs need POST on either the root or a document. runQuery and runAggregationQuery accept a
    // document parent, which queries its subcollections, such as rooms/r1:runQuery. The other
    // verbs are served only at the root.
    if (!target.verb.empty()) {
        if (method != "POST" || (target.depth != 0 && !isDocument))
            throw ApiError::notFound("Not Found");
        Json body = JsonCheck::parseBody(request.body);
        JsonCheck::object(body, "request");
        const std::string &verb = target.verb;
        if (verb == "runQuery")
            return runQuery(target, body, response);
        if (verb == "runAggregationQuery")
            return runAggregationQuery(target, body, response);
        if (target.depth != 0)
            throw ApiError::notFound("Not Found");
        if (verb == "batchGet")
            return batchGet(target, body, response);
        if (verb == "commit")
            return commit(target, body, response);
        throw ApiError("UNIMPLEMENTED", ":" + verb + " is not supported by this server.");
    }
    if (isDocument && method == "GET")
        return get(target, request, response);
    if (isDocument && method == "PATCH")
        return patch(target, request, response);
    if (isDocument && method == "DELETE")
        return remove(target, request, response);
    if (isCollection && method == "POST")
        return create(target, request, response);
    if (isCollection && method == "GET")
        return list(target, request, response);
    throw ApiError::notFound("Not Found");
}

// With a mask, only the listed paths that exist are copied, with their nested maps rebuilt.
// "fields" is left out when empty, so a mask that matches nothing gives just the name and the
// times.
Json FirestoreApi::documentJson(const StoredDocument &doc,
                                const std::optional<std::vector<FieldPath>> &mask) const
{
    Json out = {{"name", _names.fullName(doc.path)}};
    Json fields = doc.fields;
    if (mask) {
        fields = Json::object();
        for (const FieldPath &path : *mask) {
            if (const Json *v = path.lookup(doc.fields))
                path.assign(fields, *v);
        }
    }
    if (!fields.empty())
        out["fields"] = std::move(fields);
    out["createTime"] = microsText(doc.createMicros);
    out["updateTime"] = microsText(doc.updateMicros);
    return out;
}

void FirestoreApi::get(const Target &target, const httplib::Request &request,
                       httplib::Response &response)
{
    if (request.has_param("transaction") || request.has_param("readTime"))
        throw ApiError::invalidArgument("transaction and readTime are not supported.");
    auto mask = WriteParser::fieldPaths(request, "mask.fieldPaths");
    Database::ReadScope scope(_store.database());
    auto doc = _store.get(target.path);
    // The rules are checked before the not-found answer, so a caller without read access is denied
    // instead of learning whether the document exists.
    checkRead(target, target.path, doc ? &*doc : nullptr);
    if (!doc)
        throw ApiError::notFound("Document \"" + _names.fullName(target.path) + "\" not found.");
    HttpRouter::sendJson(response, 200, documentJson(*doc, mask));
}

void FirestoreApi::list(const Target &target, const httplib::Request &request,
                        httplib::Response &response)
{
    auto mask = WriteParser::fieldPaths(request, "mask.fieldPaths");
    // An absent or non-positive pageSize means 300.
    std::int64_t pageSize = 300;
    if (request.has_param("pageSize"))
        pageSize = JsonCheck::integer(Json(request.get_param_value("pageSize")), "pageSize");
    if (pageSize <= 0)
        pageSize = 300;
    std::string after;
    if (request.has_param("pageToken")) {
        // The page token is the base64 of the last returned document's path relative to the
        // documents root, and listPage() continues after it.
        auto token = Crypto::base64Decode(request.get_param_value("pageToken"));
        if (!token)
            throw ApiError::invalidArgument("Invalid pageToken.");
        after = *token;
    }
    if (!_rules.mayList(target.login))
        AccessRules::deny();
    Database::ReadScope scope(_store.database());
    // One document past the page tells whether another page follows.
    auto docs =
        _store.listPage(target.path, after, std::min<std::int64_t>(pageSize, INT64_MAX - 1) + 1);
    // Every fetched document, including the extra one, passes the rules before any output is
    // built.
    for (const StoredDocument &doc : docs)
        checkRead(target, doc.path, &doc);
    Json out = Json::object();
    Json list = Json::array();
    for (const StoredDocument &doc : docs) {
        // Example: with pageSize 2 and three documents, the third pass finds two entries and sets
        // the token from the second. With exactly two documents, the loop ends without a token.
        if (static_cast<std::int64_t>(list.size()) == pageSize) {
            out["nextPageToken"] = Crypto::base64Encode(list.back()["name"]
                                                            .get<std::string>()
                                                            .substr(_names.documentsRoot().size()
                                                                    + 1),
                                                        true, false);
            break;
        }
        list.push_back(documentJson(doc, mask));
    }
    if (!list.empty())
        out["documents"] = std::move(list);
    HttpRouter::sendJson(response, 200, out);
}

void FirestoreApi::create(const Target &target, const httplib::Request &request,
                          httplib::Response &response)
{
    Json body = JsonCheck::parseBody(request.body);
    JsonCheck::object(body, "document");
    JsonCheck::knownKeys(body, {"name", "fields", "createTime", "updateTime"}, "document");
    // Without documentId, a random 20-character id is used. Only the body's fields are written;
    // its name and times are accepted but ignored.
    std::string id = request.has_param("documentId") ? request.get_param_value("documentId")
                                                     : Crypto::randomAlphanumeric(20);
    if (!ResourceNames::isValidId(id))
        throw ApiError::invalidArgument("Invalid document id \"" + id + "\".");
    Write write;
    write.path = target.path + "/" + id;
    write.fields = _codec.fields(body.value("fields", Json()), "document.fields");
    write.precondition.kind = Precondition::Kind::Exists;
    // Requires that the document not exist, so creating over an existing id fails in the commit.
    write.precondition.exists = false;
    auto mask = WriteParser::fieldPaths(request, "mask.fieldPaths");
    refuseArmedWrite(_faults, {write});
    // The lock covers both the commit and the re-read, so the answer shows this write's result.
    std::lock_guard lock(_store.database().mutex());
    commitChecked(target, {write});
    HttpRouter::sendJson(response, 200, documentJson(*_store.get(write.path), mask));
}

void FirestoreApi::patch(const Target &target, const httplib::Request &request,
                         httplib::Response &response)
{
    Json body = JsonCheck::parseBody(request.body);
    JsonCheck::object(body, "document");
    JsonCheck::knownKeys(body, {"name", "fields", "createTime", "updateTime"}, "document");
    if (const Json *name = JsonCheck::find(body, "name")) {
        if (JsonCheck::string(*name, "document.name") != _names.fullName(target.path))
            throw ApiError::invalidArgument("The document name in the body differs from the "
                                            "name in the path.");
    }
    Write write;
    write.path = target.path;
    write.fields = _codec.fields(body.value("fields", Json()), "document.fields");
    // With updateMask this is a masked update; without it, all fields are replaced.
    write.mask = WriteParser::fieldPaths(request, "updateMask.fieldPaths");
    // The precondition (exists or updateTime) comes from the query parameters.
    write.precondition = _writeParser.precondition(request);
    auto mask = WriteParser::fieldPaths(request, "mask.fieldPaths");
    refuseArmedWrite(_faults, {write});
    std::lock_guard lock(_store.database().mutex());
    commitChecked(target, {write});
    HttpRouter::sendJson(response, 200, documentJson(*_store.get(write.path), mask));
}

void FirestoreApi::remove(const Target &target, const httplib::Request &request,
                          httplib::Response &response)
{
    Write write;
    write.kind = Write::Kind::Delete;
    write.path = target.path;
    write.precondition = _writeParser.precondition(request);
    refuseArmedWrite(_faults, {write});
    commitChecked(target, {write});
    HttpRouter::sendJson(response, 200, Json::object());
}

// Every document passes the rules before the answer is built, so one denied read fails the whole
// batch. Entries keep the request order and share one readTime.
void FirestoreApi::batchGet(const Target &target, const Json &body, httplib::Response &response)
{
    JsonCheck::knownKeys(body, {"documents", "mask", "transaction", "newTransaction", "readTime"},
                         "request");
    refuseTransactions(body);
    std::optional<std::vector<FieldPath>> mask;
    if (const Json *m = JsonCheck::find(body, "mask"))
        mask = WriteParser::fieldPaths(*m, "mask");
    const Json *documents = JsonCheck::find(body, "documents");
    if (documents && !documents->is_array())
        throw ApiError::invalidArgument("'documents' must be a list of names.");
    std::vector<std::string> paths;
    if (documents) {
        for (const Json &name : *documents)
            paths.push_back(_names.documentPath(JsonCheck::string(name, "documents")));
    }
    Json out = Json::array();
    Database::ReadScope scope(_store.database());
    const std::string time = readTime();
    std::vector<std::optional<StoredDocument>> docs;
    for (const std::string &path : paths) {
        docs.push_back(_store.get(path));
        checkRead(target, path, docs.back() ? &*docs.back() : nullptr);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string &path = paths[i];
        const auto &doc = docs[i];
        if (doc)
            out.push_back(Json{{"found", documentJson(*doc, mask)}, {"readTime", time}});
        else
            out.push_back(Json{{"missing", _names.fullName(path)}, {"readTime", time}});
    }
    HttpRouter::sendJson(response, 200, out);
}

void FirestoreApi::commit(const Target &target, const Json &body, httplib::Response &response)
{
    // "transaction" is accepted here only so that refuseTransactions() answers with its own
    // message.
    JsonCheck::knownKeys(body, {"writes", "transaction"}, "request");
    refuseTransactions(body);
    const Json *writes = JsonCheck::find(body, "writes");
    if (writes && !writes->is_array())
        throw ApiError::invalidArgument("'writes' must be a list.");
    std::vector<Write> parsed;
    if (writes) {
        if (writes->size() > kMaxWrites)
            throw ApiError::invalidArgument("A commit takes at most 500 writes.");
        for (std::size_t i = 0; i < writes->size(); ++i)
            parsed.push_back(_writeParser.parse((*writes)[i], i));
    }
    refuseArmedWrite(_faults, parsed);
    CommitResult result = commitChecked(target, parsed);
    Json writeResults = Json::array();
    // One entry per write. updateTime is added only when the store set one, and transformResults
    // only when there are some.
    for (const WriteResult &r : result.results) {
        Json entry = Json::object();
        if (r.hasUpdateTime)
            entry["updateTime"] = microsText(r.updateMicros);
        if (!r.transformResults.empty())
            entry["transformResults"] = r.transformResults;
        writeResults.push_back(std::move(entry));
    }
    Json out = {{"commitTime", microsText(result.commitMicros)}};
    // With no writes, the answer has only commitTime.
    if (!writeResults.empty())
        out["writeResults"] = std::move(writeResults);
    HttpRouter::sendJson(response, 200, out);
}

void FirestoreApi::runQuery(const Target &target, const Json &body, httplib::Response &response)
{
    JsonCheck::knownKeys(body, {"structuredQuery", "transaction", "newTransaction", "readTime",
                                "explainOptions"},
                         "request");
    refuseTransactions(body);
    const Json *sq = JsonCheck::find(body, "structuredQuery");
    if (!sq)
        throw ApiError::invalidArgument("runQuery needs a structuredQuery.");
    Query query = _queryParser.parse(*sq, target.path);
    // The failure fault is checked before the denial fault, and both apply to the query's
    // collection id.
    if (_faults && _faults->takeQueryFailure(query.collectionId))
        throw ApiError("UNAVAILABLE", "Injected test fault: the query failed.");
    if (_faults && _faults->takeQueryDenial(query.collectionId))
        throw ApiError::permissionDenied("Injected test fault: missing or insufficient permissions.");
    Database::ReadScope scope(_store.database());
    checkQuery(target, query);
    QueryEngine::Result result = _engine.run(query);
    const std::string time = readTime();
    Json out = Json::array();
    for (const StoredDocument &doc : result.documents)
        out.push_back(Json{{"document", documentJson(doc, query.select)}, {"readTime", time}});
    // An empty result is still answered with one element that carries the readTime.
    if (out.empty())
        out.push_back(Json{{"readTime", time}});
    // The skipped count goes on the first element only.
    if (result.skipped > 0)
        out[0]["skippedResults"] = result.skipped;
    HttpRouter::sendJson(response, 200, out);
}

void FirestoreApi::runAggregationQuery(const Target &target, const Json &body,
                                       httplib::Response &response)
{
    JsonCheck::knownKeys(body, {"structuredAggregationQuery", "transaction", "newTransaction",
                                "readTime", "explainOptions"},
                         "request");
    refuseTransactions(body);
    const Json *saq = JsonCheck::find(body, "structuredAggregationQuery");
    if (!saq)
        throw ApiError::invalidArgument("runAggregationQuery needs a structuredAggregationQuery.");
    JsonCheck::object(*saq, "structuredAggregationQuery");
    JsonCheck::knownKeys(*saq, {"structuredQuery", "aggregations"}, "structuredAggregationQuery");
    const Json *sq = JsonCheck::find(*saq, "structuredQuery");
    if (!sq)
        throw ApiError::invalidArgument("The aggregation needs a structuredQuery.");
    Query query = _queryParser.parse(*sq, target.path);
    auto aggregations = _queryParser.parseAggregations(saq->value("aggregations", Json()));
    if (_faults && _faults->takeAggregationFailure(query.collectionId))
        throw ApiError("UNAVAILABLE", "Injected test fault: the aggregation failed.");
    if (_faults && _faults->takeAggregationDenial(query.collectionId))
        AccessRules::deny();
    Database::ReadScope scope(_store.database());
    checkQuery(target, query);
    std::vector<Json> values = _engine.aggregate(query, aggregations);
    Json fields = Json::object();
    // Each value is paired with the aggregation at the same position, under that aggregation's
    // alias.
    for (std::size_t i = 0; i < aggregations.size(); ++i)
        fields[aggregations[i].alias] = values[i];
    HttpRouter::sendJson(response, 200,
                         Json::array({Json{{"result", {{"aggregateFields", fields}}},
                                           {"readTime", readTime()}}}));
}

} // namespace devserver
