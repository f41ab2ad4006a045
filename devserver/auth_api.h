#pragma once

#include "auth_service.h"
#include "http_router.h"

namespace devserver {

// The authentication service's REST calls at the emulator layout:
//   POST /identitytoolkit.googleapis.com/v1/accounts:signUp | :signInWithPassword | :lookup
//        | :update ({"idToken","password"} changes the password and answers a new session;
//                   {"idToken","validSince"} signs out every session of the account)
//   POST /securetoken.googleapis.com/v1/token
// Each needs the project's web API key ("key" parameter or X-Goog-Api-Key header).
class AuthApi : public HttpService {
public:
    AuthApi(AuthService &auth, std::string webApiKey, std::string project);

    bool handles(const std::string &path) const override;
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    bool checkKey(const httplib::Request &request, httplib::Response &response) const;
    void identityToolkit(const std::string &method, const Json &body, httplib::Response &response);
    void update(const Json &body, httplib::Response &response);
    void token(const httplib::Request &request, httplib::Response &response);
    static Json userInfo(const AuthService::Account &account);

    AuthService &_auth;
    std::string _webApiKey;
    std::string _project;
};

} // namespace devserver
