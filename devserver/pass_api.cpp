/*
 * Serves the account-facing routes under /api/: creating passes, patching one, posting a template
 * notification, reading usage meters and issuing a billing portal address. handle routes each
 * request. It rejects unknown routes before looking up the X-API-Key account, looks up the key
 * before parsing the body, and turns every ApiError into a JSON error reply. The pass and
 * notification routes check their whole input before building Write objects and committing them
 * through DocumentStore, so a rejected request stores nothing. PaymentMeters, owned here, answers
 * the meters route and is told of deliveries after passes are committed.
 */
#include "pass_api.h"

#include "api_error.h"
#include "auth_service.h"
#include "crypto.h"
#include "document_store.h"
#include "json_check.h"
#include "payment_meters.h"
#include "resource_names.h"
#include "sqlite_db.h"
#include "test_faults.h"
#include "timestamp.h"
#include "value_codec.h"
#include "value_order.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

// Matches the bound stated in createPasses' error text; changing one means changing the other.
constexpr std::size_t kMaxPassesPerCall = 100;

// Maps an HTTP code to a status name. Any code other than 401, 404 and 409 becomes
// INVALID_ARGUMENT, which handle always answers with 400, so passError(403, ...) would reach the
// client as 400.
ApiError passError(int code, const std::string &message)
{
    return ApiError(code == 401 ? "UNAUTHENTICATED" : code == 404 ? "NOT_FOUND"
                        : code == 409                           ? "ALREADY_EXISTS"
                                                                : "INVALID_ARGUMENT",
                    message, code);
}

// An absent key and an empty string both give "", so callers that need a value test for emptiness.
// A present non-string value is a 400 that names the key, e.g. "passes[2].memberId must be a
// string".
std::string optionalText(const Json &object, const char *key, const std::string &what)
{
    const Json *v = JsonCheck::find(object, key);
    if (!v)
        return {};
    if (!v->is_string())
        throw passError(400, what + "." + key + " must be a string");
    return v->get<std::string>();
}

// An absent id arrives here as "" and is judged by isValidId like any other text.
std::string requiredId(const Json &object, const char *key, const std::string &what)
{
    std::string id = optionalText(object, key, what);
    if (!ResourceNames::isValidId(id))
        throw passError(400, what + "." + key + " must be a document id");
    return id;
}

// Stored fields are typed wrappers such as {"stringValue": ...}. Once the kind is known to be
// String, the wrapper's first member holds the text. A missing field or any other kind gives "".
std::string textField(const StoredDocument &doc, const char *key)
{
    auto it = doc.fields.find(key);
    if (it == doc.fields.end() || ValueCodec::kindOf(*it) != ValueCodec::Kind::String)
        return {};
    return it->begin().value().get<std::string>();
}

// The pass changes (freezing among them) are read as JSON only when they say so, as the pass
// service does; anything else answers 415 and changes nothing.
void requireJsonContent(const httplib::Request &request)
{
    const std::string type = request.get_header_value("Content-Type");
    std::string media;
    // Everything before the first ';' is kept, with blanks dropped and letters lowered.
    // "Application/JSON; charset=utf-8" thus becomes "application/json" and passes.
    for (char c : type.substr(0, type.find(';'))) {
        if (c != ' ' && c != '\t')
            media.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (media != "application/json")
        throw ApiError("UNSUPPORTED_MEDIA_TYPE", "Content-Type must be application/json", 415);
}

Json nowTimestamp()
{
    return Json{{"timestampValue", Timestamp::fromMicros(Timestamp::nowMicros()).format()}};
}

} // namespace

// _meters is allocated here and freed in the destructor; both it and _keys work on the same
// database.
PassApi::PassApi(Database &db, DocumentStore &store, AuthService &auth)
    : _db(db), _store(store), _auth(auth), _meters(new PaymentMeters(db, store)), _keys(db)
{
}

PassApi::~PassApi()
{
    delete _meters;
}

bool PassApi::handles(const std::string &path) const
{
    // rfind with position 0 only tests whether the path starts with "/api/".
    return path.rfind("/api/", 0) == 0;
}

std::optional<std::string> PassApi::accountForKey(const httplib::Request &request)
{
    return _keys.accountFor(request.get_header_value("X-API-Key"));
}

void PassApi::handle(const httplib::Request &request, httplib::Response &response)
{
    const std::string path = HttpRouter::rawPath(request);
    const std::string &method = request.method;
    // An injected fault status for this path answers before any routing, key check or body parse;
    // 0 means no fault.
    if (int status = _faults ? _faults->takePassApiStatus(path) : 0) {
        HttpRouter::sendJson(response, status, Json{{"error", "Injected test fault"}});
        return;
    }
    try {
        // The billing portal route needs no API key and does not take the database lock. Its body
        // only has to be a JSON object.
        if (method == "POST" && path == "/api/payment/manage")
            return manage(JsonCheck::object(JsonCheck::parseBody(request.body), "body"),
                          response);
        // The notification route needs more than 27 characters: 14 for "/api/template/" plus 13
        // for "/notification", which leaves at least one character of id between them.
        bool known = (path == "/api/pass" && (method == "POST" || method == "PATCH"))
            || (path == "/api/pass/" && method == "PATCH")
            || (path == "/api/payment/meters" && method == "POST")
            || (method == "POST" && path.rfind("/api/template/", 0) == 0
                && path.size() > 27 && path.compare(path.size() - 13, 13, "/notification") == 0);
        if (!known)
            throw passError(404, "Not found");
        // The key first: a caller without one never has its body parsed.
        auto account = accountForKey(request);
        if (!account)
            throw passError(401, "Invalid API key");
        Json body = JsonCheck::parseBody(request.body);
        JsonCheck::object(body, "body");
        // One lock covers every route below; it is taken only after the key lookup and the body
        // parse.
        std::lock_guard lock(_db.mutex());
        if (path == "/api/payment/meters") {
            HttpRouter::sendJson(response, 200, _meters->usage(*account, body));
        } else if (method == "POST" && path == "/api/pass") {
            Json passes = Json::array();
            for (const CreatedPass &p : createPasses(*account, body))
                passes.push_back({{"id", p.id}, {"redemptionValue", p.redemptionValue}});
            HttpRouter::sendJson(response, 201, Json{{"passes", passes}});
        } else if (method == "PATCH") {
            // Checked only for PATCH, and only after the key and body checks, so a bad key still
            // answers 401 first.
            requireJsonContent(request);
            updatePass(*account, body);
            HttpRouter::sendJson(response, 200, Json{{"success", true}});
        } else {
            // The template id is the text between the 14-character prefix and the 13-character
            // suffix; /api/template/abc/notification gives "abc" before decoding.
            std::string id = HttpRouter::percentDecode(
                path.substr(14, path.size() - 14 - 13), false);
            notify(*account, id, body, response);
        }
    } catch (const ApiError &error) {
        // passError's catch-all status is always answered as 400, whatever code it carried. Other
        // statuses, such as the 415 from requireJsonContent, keep their own code.
        int code = error.status() == "INVALID_ARGUMENT" ? 400 : error.httpCode();
        HttpRouter::sendJson(response, code, Json{{"error", error.what()}});
    }
}

std::vector<PassApi::CreatedPass> PassApi::createPasses(const std::string &accountId,
                                                        const Json &body)
{
    std::lock_guard lock(_db.mutex());
    JsonCheck::knownKeys(body, {"passes", "locale", "email", "phone", "sendTo"}, "body");
    const Json *passes = JsonCheck::find(body, "passes");
    // The batch must hold 1 to kMaxPassesPerCall passes; an empty list is refused too.
    if (!passes || !passes->is_array() || passes->empty() || passes->size() > kMaxPassesPerCall)
        throw passError(400, "\"passes\" must be a list of 1 to 100 passes");
    // locale, email and phone are only type-checked; nothing below reads them.
    optionalText(body, "locale", "body");
    optionalText(body, "email", "body");
    optionalText(body, "phone", "body");
    std::string channel;
    if (const Json *sendTo = JsonCheck::find(body, "sendTo")) {
        if (!sendTo->is_array()
            || !std::all_of(sendTo->begin(), sendTo->end(),
                            [](const Json &c) { return c.is_string(); }))
            throw passError(400, "\"sendTo\" must be a list of channel names");
        // Only the first channel in sendTo is used. An empty list leaves channel empty, and then
        // no delivery is recorded.
        if (!sendTo->empty())
            channel = (*sendTo)[0].get<std::string>();
    }
    std::vector<Write> writes;
    std::vector<CreatedPass> created;
    std::vector<std::string> physicalValues;
    for (std::size_t i = 0; i < passes->size(); ++i) {
        const std::string what = "passes[" + std::to_string(i) + "]";
        const Json &pass = (*passes)[i];
        if (!pass.is_object())
            throw passError(400, what + " must be an object");
        JsonCheck::knownKeys(pass, {"templateId", "templateFields", "customFields", "memberId",
                                    "passType", "redemptionValue"},
                             what);
        std::string templateId = requiredId(pass, "templateId", what);
        std::string memberId = requiredId(pass, "memberId", what);
        std::string passType = optionalText(pass, "passType", what);
        // An absent passType reads as "" and is refused like any other value.
        if (passType != "digital" && passType != "physical")
            throw passError(400, what + ".passType must be \"digital\" or \"physical\"");
        auto templ = _store.get("templates/" + templateId);
        // A template of another account answers the same 404 as a missing one.
        if (!templ || textField(*templ, "userId") != accountId)
            throw passError(404, "Template " + templateId + " not found");
        std::string redemption = optionalText(pass, "redemptionValue", what);
        // A digital pass always gets a fresh 32-character value, even when one is given. A
        // physical pass keeps a given value and gets a random one only when none is given.
        if (passType == "digital" || redemption.empty())
            redemption = Crypto::randomAlphanumeric(32);
        if (passType == "physical") {
            // Physical values must be unique per account. Each is checked against stored passes,
            // by equality keys on userId and redemptionValue, and against earlier passes of this
            // batch, which are not stored yet.
            auto same = _store.findEqual(
                "passes", {{"userId", *ValueOrder::equalityKey(Json{{"stringValue", accountId}})},
                           {"redemptionValue",
                            *ValueOrder::equalityKey(Json{{"stringValue", redemption}})}});
            if (!same.empty() || std::count(physicalValues.begin(), physicalValues.end(),
                                            redemption))
                throw passError(409, "A pass with redemption value " + redemption
                                         + " already exists");
            physicalValues.push_back(redemption);
        }
        Write write;
        write.path = "passes/" + Crypto::randomAlphanumeric(20);
        // Exists=false makes the commit refuse the write if the random path is already taken,
        // rather than overwrite that document.
        write.precondition.kind = Precondition::Kind::Exists;
        write.precondition.exists = false;
        write.fields = {
            {"userId", {{"stringValue", accountId}}},
            {"memberId", {{"stringValue", memberId}}},
            {"templateId", {{"stringValue", templateId}}},
            {"templateName", {{"stringValue", textField(*templ, "name")}}},
            {"passType", {{"stringValue", passType}}},
            {"redemptionValue", {{"stringValue", redemption}}},
            {"isValid", {{"booleanValue", true}}},
            {"created", nowTimestamp()},
            {"templateFields",
             ValueCodec::fromPlain(pass.value("templateFields", Json::object()),
                                   what + ".templateFields")},
            {"customFields", ValueCodec::fromPlain(pass.value("customFields", Json::object()),
                                                   what + ".customFields")},
        };
        // Only map values are stored, so a plain number or list given for either field is refused.
        if (ValueCodec::kindOf(write.fields["templateFields"]) != ValueCodec::Kind::Map
            || ValueCodec::kindOf(write.fields["customFields"]) != ValueCodec::Kind::Map)
            throw passError(400, what + ": templateFields and customFields must be objects");
        writes.push_back(std::move(write));
        created.push_back({ResourceNames::lastSegment(writes.back().path), redemption});
    }
    // The account's passCount rises by the batch size in the same commit call as the passes; three
    // passes add 3.
    Write count;
    count.kind = Write::Kind::Transform;
    count.path = "users/" + accountId;
    count.transforms.push_back(FieldTransform{FieldPath({"passCount"}),
                                              FieldTransform::Kind::Increment,
                                              ValueCodec::integerValue(
                                                  static_cast<std::int64_t>(created.size()))});
    writes.push_back(std::move(count));
    // Every check runs before this single commit, so an error in any pass of the batch stores none
    // of them.
    _store.commit(writes);
    // Deliveries are recorded only after commit returns, once per digital pass; physical passes
    // are never counted.
    for (std::size_t i = 0; i < created.size(); ++i) {
        if (!channel.empty() && (*passes)[i].value("passType", "") == "digital")
            _meters->recordDelivery(accountId, channel);
    }
    return created;
}

void PassApi::updatePass(const std::string &accountId, const Json &body)
{
    std::lock_guard lock(_db.mutex());
    JsonCheck::knownKeys(body, {"id", "customFields", "isValid", "validUntil"}, "body");
    std::string id = requiredId(body, "id", "body");
    auto pass = _store.get("passes/" + id);
    if (!pass || textField(*pass, "userId") != accountId)
        throw passError(404, "Pass " + id + " not found");
    Write write;
    write.path = pass->path;
    // The mask starts with updated alone and each given field adds itself, so a mask still of size
    // 1 means nothing was asked for.
    write.mask = std::vector<FieldPath>{FieldPath({"updated"})};
    write.fields["updated"] = nowTimestamp();
    if (const Json *custom = JsonCheck::find(body, "customFields")) {
        if (!custom->is_object())
            throw passError(400, "customFields must be an object");
        // The given keys are laid over the stored ones (a renewal sends only the membership
        // keys; the enrolment values stay); a key given as null is stored as null.
        Json fields = Json::object();
        // The stored custom fields form the base only when stored as a map; otherwise the given
        // keys are all that is kept.
        if (auto stored = pass->fields.find("customFields");
            stored != pass->fields.end() && ValueCodec::kindOf(*stored) == ValueCodec::Kind::Map)
            fields = stored->value("mapValue", Json::object()).value("fields", Json::object());
        const Json given = ValueCodec::fromPlain(*custom, "customFields");
        const Json givenFields = given["mapValue"].value("fields", Json::object());
        for (auto it = givenFields.begin(); it != givenFields.end(); ++it)
            fields[it.key()] = it.value();
        // An empty merge is stored as a map with no fields member rather than an empty one.
        write.fields["customFields"] = fields.empty() ? Json{{"mapValue", Json::object()}}
                                                      : Json{{"mapValue", {{"fields", fields}}}};
        write.mask->push_back(FieldPath({"customFields"}));
    }
    if (const Json *valid = JsonCheck::find(body, "isValid")) {
        if (!valid->is_boolean())
            throw passError(400, "isValid must be a boolean");
        write.fields["isValid"] = Json{{"booleanValue", *valid}};
        write.mask->push_back(FieldPath({"isValid"}));
    }
    // A non-string validUntil is refused by optionalText; an empty string is stored as an empty
    // string value.
    if (JsonCheck::find(body, "validUntil")) {
        write.fields["validUntil"] = Json{{"stringValue", optionalText(body, "validUntil",
                                                                       "body")}};
        write.mask->push_back(FieldPath({"validUntil"}));
    }
    if (write.mask->size() == 1)
        throw passError(400, "Nothing to change: give customFields, isValid or validUntil");
    // The write is tied to the update time read above. If another write lands between the get and
    // this commit, the commit refuses this one instead of overwriting it.
    write.precondition.kind = Precondition::Kind::UpdateTime;
    write.precondition.updateMicros = pass->updateMicros;
    _store.commit({write});
}

void PassApi::notify(const std::string &accountId, const std::string &templateId,
                     const Json &body, httplib::Response &response)
{
    // The id came percent-decoded from the URL, so it is checked before it is used in a document
    // path.
    if (!ResourceNames::isValidId(templateId))
        throw passError(400, "Invalid template id");
    auto templ = _store.get("templates/" + templateId);
    if (!templ || textField(*templ, "userId") != accountId)
        throw passError(404, "Template " + templateId + " not found");
    // Ownership is checked before the body's keys, so an unknown or foreign template answers 404
    // even when the body is also bad.
    JsonCheck::knownKeys(body, {"title", "content"}, "body");
    std::string title = optionalText(body, "title", "body");
    std::string content = optionalText(body, "content", "body");
    if (title.empty() || content.empty())
        throw passError(400, "\"title\" and \"content\" are required");
    Write write;
    std::string id = Crypto::randomAlphanumeric(20);
    // Notifications are stored in a subcollection under the template's own document, with a fresh
    // random id that is returned to the caller.
    write.path = templ->path + "/notifications/" + id;
    write.fields = {{"title", {{"stringValue", title}}},
                    {"content", {{"stringValue", content}}},
                    {"userId", {{"stringValue", accountId}}},
                    {"created", nowTimestamp()}};
    _store.commit({write});
    HttpRouter::sendJson(response, 201, Json{{"id", id}});
}

// Checks only that the user exists. The reply is the site address plus a random session suffix,
// and nothing is stored.
void PassApi::manage(const Json &body, httplib::Response &response)
{
    std::string userId = optionalText(body, "userId", "body");
    if (userId.empty())
        throw passError(400, "\"userId\" is required");
    if (!_auth.findByUid(userId))
        throw passError(404, "Unknown user");
    HttpRouter::sendJson(response, 200,
                         Json{{"url", _siteAddress + "/billing/portal/session_"
                                          + Crypto::randomAlphanumeric(24)}});
}

} // namespace devserver
