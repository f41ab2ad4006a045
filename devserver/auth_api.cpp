/*
 * Serves the sign-in HTTP endpoints (the identity toolkit account methods and the token refresh)
 * on top of AuthService, shaping answers and errors as those REST services do. The router asks
 * handles() first. handle() then requires POST and a matching API key, and either refreshes a
 * token or parses a JSON body and dispatches by method name to identityToolkit() or update(). An
 * ApiError thrown on the way is turned into an error body there. userInfo() builds the account
 * record that lookup returns.
 */
#include "auth_api.h"

#include "api_error.h"
#include "bounded_json.h"
#include "crypto.h"
#include "json_check.h"
#include "timestamp.h"

namespace devserver {

namespace {

constexpr const char *kToolkitPrefix = "/identitytoolkit.googleapis.com/v1/";
constexpr const char *kTokenPath = "/securetoken.googleapis.com/v1/token";

// A missing or non-string key yields an empty string, so absent fields reach AuthService as empty
// text.
std::string text(const Json &body, const char *key)
{
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The HTTP status and the "code" in the body both come from the error, with one "errors" entry
// repeating the message.
void toolkitError(httplib::Response &response, const ApiError &error)
{
    std::string message = error.what();
    HttpRouter::sendJson(
        response, error.httpCode(),
        Json{{"error",
              {{"code", error.httpCode()},
               {"message", message},
               {"errors", {{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}}}}}});
}

} // namespace

AuthApi::AuthApi(AuthService &auth, std::string webApiKey, std::string project)
    : _auth(auth), _webApiKey(std::move(webApiKey)), _project(std::move(project))
{
}

bool AuthApi::handles(const std::string &path) const
{
    // `rfind(prefix, 0) == 0` is a starts-with test. The token path must match exactly.
    return path.rfind(kToolkitPrefix, 0) == 0 || path == kTokenPath;
}

bool AuthApi::checkKey(const httplib::Request &request, httplib::Response &response) const
{
    // The "key" query parameter wins over the header when both are present.
    std::string key = request.has_param("key") ? request.get_param_value("key")
                                                : request.get_header_value("X-Goog-Api-Key");
    // A missing key is answered with 403 and a wrong one with 400. The comparison takes the same
    // time wherever the two keys differ.
    if (key.empty()) {
        HttpRouter::sendGoogleError(response, 403, "PERMISSION_DENIED",
                                    "The request is missing a valid API key.");
        return false;
    }
    if (!Crypto::constantTimeEquals(key, _webApiKey)) {
        HttpRouter::sendGoogleError(response, 400, "INVALID_ARGUMENT",
                                    "API key not valid. Please pass a valid API key.");
        return false;
    }
    return true;
}

void AuthApi::handle(const httplib::Request &request, httplib::Response &response)
{
    const std::string path = HttpRouter::rawPath(request);
    // The method is checked before the key, so a GET without a key gets 404, not 403.
    if (request.method != "POST") {
        HttpRouter::sendGoogleError(response, 404, "NOT_FOUND", "Not Found");
        return;
    }
    if (!checkKey(request, response))
        return;
    if (path == kTokenPath) {
        token(request, response);
        return;
    }
    // The method is the rest of the path, e.g. ".../v1/accounts:signUp" gives "accounts:signUp".
    const std::string method = path.substr(std::string(kToolkitPrefix).size());
    try {
        Json body = JsonCheck::parseBody(request.body);
        JsonCheck::object(body, "request");
        identityToolkit(method, body, response);
    } catch (const ApiError &error) {
        // An unknown method is answered as a plain Google 404. Other errors take the toolkit form,
        // and INVALID_ARGUMENT messages are forced to 400 and prefixed, e.g. "bad x" becomes
        // "INVALID_ARGUMENT : bad x".
        if (error.status() == "NOT_FOUND") {
            HttpRouter::sendGoogleError(response, 404, "NOT_FOUND", error.what());
            return;
        }
        toolkitError(response, error.status() == "INVALID_ARGUMENT"
                         ? ApiError("INVALID_ARGUMENT", std::string("INVALID_ARGUMENT : ")
                                        + error.what(), 400)
                         : error);
    }
}

void AuthApi::identityToolkit(const std::string &method, const Json &body,
                              httplib::Response &response)
{
    // Sign-up and sign-in share one answer shape and differ only in "kind" and the display-name
    // rule below.
    if (method == "accounts:signUp" || method == "accounts:signInWithPassword") {
        bool signUp = method == "accounts:signUp";
        AuthService::Session session =
            signUp ? _auth.signUp(text(body, "email"), text(body, "password"),
                                  text(body, "displayName"))
                   : _auth.signIn(text(body, "email"), text(body, "password"));
        Json out = {
            {"kind", signUp ? "identitytoolkit#SignupNewUserResponse"
                            : "identitytoolkit#VerifyPasswordResponse"},
            {"localId", session.account.uid},
            {"email", session.account.email},
            {"idToken", session.idToken},
            {"refreshToken", session.refreshToken},
            {"expiresIn", std::to_string(session.expiresIn)},
        };
        // Sign-in always carries "displayName" (even when empty) and "registered". Sign-up adds
        // the name only when one was given.
        if (!signUp) {
            out["displayName"] = session.account.displayName;
            out["registered"] = true;
        } else if (!session.account.displayName.empty()) {
            out["displayName"] = session.account.displayName;
        }
        HttpRouter::sendJson(response, 200, out);
        return;
    }
    if (method == "accounts:lookup") {
        AuthService::Account account = _auth.lookup(text(body, "idToken"));
        HttpRouter::sendJson(response, 200,
                             Json{{"kind", "identitytoolkit#GetAccountInfoResponse"},
                                  {"users", Json::array({userInfo(account)})}});
        return;
    }
    // update() sends its own answer, so control ends there.
    if (method == "accounts:update")
        return update(body, response);
    // handle() turns this into the plain 404 answer.
    throw ApiError::notFound("Method " + method + " is not served here.");
}

void AuthApi::update(const Json &body, httplib::Response &response)
{
    const std::string idToken = text(body, "idToken");
    // When both fields are present, the password change wins. It returns fresh tokens, while
    // sign-out everywhere returns the account alone.
    if (body.contains("password")) {
        AuthService::Session session = _auth.changePassword(idToken, text(body, "password"));
        HttpRouter::sendJson(response, 200,
                             Json{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                                  {"localId", session.account.uid},
                                  {"email", session.account.email},
                                  {"idToken", session.idToken},
                                  {"refreshToken", session.refreshToken},
                                  {"expiresIn", std::to_string(session.expiresIn)},
                                  {"passwordHash", "UkVEQUNURUQ="}});
        return;
    }
    if (body.contains("validSince")) {
        const AuthService::Account account = _auth.signOutEverywhere(idToken);
        HttpRouter::sendJson(response, 200,
                             Json{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                                  {"localId", account.uid},
                                  {"email", account.email}});
        return;
    }
    // Neither field present reaches handle() as INVALID_ARGUMENT and gets its prefix there.
    throw ApiError::invalidArgument("accounts:update takes a new password or validSince here.");
}

// The single provider entry is "password", with the e-mail address as its federated and raw id.
// Most times are sent as decimal strings, but "passwordUpdatedAt" stays a number.
Json AuthApi::userInfo(const AuthService::Account &account)
{
    Json provider = {{"providerId", "password"},
                     {"email", account.email},
                     {"federatedId", account.email},
                     {"rawId", account.email}};
    Json user = {
        {"localId", account.uid},
        {"email", account.email},
        {"emailVerified", account.emailVerified},
        {"passwordUpdatedAt", account.passwordUpdatedAtMillis},
        {"providerUserInfo", Json::array({provider})},
        {"validSince", std::to_string(account.validSinceSeconds)},
        {"disabled", account.disabled},
        {"lastLoginAt", std::to_string(account.lastLoginAtMillis)},
        {"createdAt", std::to_string(account.createdAtMillis)},
        {"lastRefreshAt", Timestamp::fromMicros(account.lastLoginAtMillis * 1000).format()},
    };
    // The name goes into both the user and its provider entry, and only when it is not empty.
    if (!account.displayName.empty()) {
        user["displayName"] = account.displayName;
        user["providerUserInfo"][0]["displayName"] = account.displayName;
    }
    return user;
}

// Accepts either a JSON body or a form body, chosen by whether Content-Type starts with
// "application/json". Anything else, including no header at all, is read as a form.
void AuthApi::token(const httplib::Request &request, httplib::Response &response)
{
    std::string grantType;
    std::string refreshToken;
    const std::string contentType = request.get_header_value("Content-Type");
    if (contentType.rfind("application/json", 0) == 0) {
        BoundedJson::Failure failure = BoundedJson::Failure::None;
        const Json body = BoundedJson::parse(request.body, failure).value_or(Json());
        // A body that does not parse, or parses to something other than an object, is refused
        // before the grant type is looked at.
        if (!body.is_object()) {
            HttpRouter::sendGoogleError(response, 400, "INVALID_ARGUMENT",
                                        "Invalid JSON payload received.");
            return;
        }
        grantType = text(body, "grant_type");
        refreshToken = text(body, "refresh_token");
    } else {
        auto form = HttpRouter::parseForm(request.body);
        auto g = form.find("grant_type");
        auto r = form.find("refresh_token");
        // Missing form fields become empty strings, just as text() does for JSON.
        grantType = g == form.end() ? "" : g->second;
        refreshToken = r == form.end() ? "" : r->second;
    }
    try {
        // The code 400 is given explicitly because the status table has no entry for this name and
        // would give 500.
        if (grantType != "refresh_token")
            throw ApiError("INVALID_GRANT_TYPE", "INVALID_GRANT_TYPE", 400);
        AuthService::Session session = _auth.refresh(refreshToken);
        HttpRouter::sendJson(response, 200,
                             Json{{"access_token", session.idToken},
                                  {"expires_in", std::to_string(session.expiresIn)},
                                  {"token_type", "Bearer"},
                                  {"refresh_token", session.refreshToken},
                                  {"id_token", session.idToken},
                                  {"user_id", session.account.uid},
                                  {"project_id", _project}});
    } catch (const ApiError &error) {
        // Every failure keeps its HTTP code and message but is sent with the status
        // INVALID_ARGUMENT. A bad grant type therefore answers 400 INVALID_ARGUMENT with the
        // message "INVALID_GRANT_TYPE".
        HttpRouter::sendGoogleError(response, error.httpCode(), "INVALID_ARGUMENT", error.what());
    }
}

} // namespace devserver
