#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devserver {

using Json = nlohmann::json;

// Compact JWTs signed with HMAC-SHA256 under this data folder's secret. Only tokens this
// server signed verify; the claims' meaning (expiry, audience) is the caller's to check.
class TokenSigner {
public:
    explicit TokenSigner(std::string secret);

    std::string sign(const Json &claims) const;
    // The claims when the signature is this server's and the header says HS256.
    std::optional<Json> verify(const std::string &token) const;

private:
    std::string _secret;
};

} // namespace devserver
