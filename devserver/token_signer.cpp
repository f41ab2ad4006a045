/*
 * Issues and checks three-part JWTs signed with HMAC-SHA256 under the one secret given at
 * construction.
 */
#include "token_signer.h"

#include "crypto.h"

namespace devserver {

TokenSigner::TokenSigner(std::string secret) : _secret(std::move(secret)) {}

std::string TokenSigner::sign(const Json &claims) const
{
    // The header never changes, so it is encoded once and reused by every call.
    static const std::string header = Crypto::base64Encode(
        Json{{"alg", "HS256"}, {"typ", "JWT"}}.dump(), true, false);
    std::string signingInput = header + "." + Crypto::base64Encode(claims.dump(), true, false);
    return signingInput + "."
        + Crypto::base64Encode(Crypto::hmacSha256(_secret, signingInput), true, false);
}

std::optional<Json> TokenSigner::verify(const std::string &token) const
{
    std::size_t first = token.find('.');
    std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    // Accepts only exactly two dots and at most 8192 characters before any decoding is done.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos
        || token.size() > 8192)
        return std::nullopt;
    std::string signingInput = token.substr(0, second);
    auto signature = Crypto::base64Decode(token.substr(second + 1));
    // The signature is checked before header or payload are decoded or parsed, and the comparison
    // runs in constant time.
    if (!signature
        || !Crypto::constantTimeEquals(*signature, Crypto::hmacSha256(_secret, signingInput)))
        return std::nullopt;
    auto header = Crypto::base64Decode(token.substr(0, first));
    auto payload = Crypto::base64Decode(token.substr(first + 1, second - first - 1));
    if (!header || !payload)
        return std::nullopt;
    // Parsing without exceptions yields a discarded value on bad JSON, which fails the is_object
    // tests below.
    Json h = Json::parse(*header, nullptr, false);
    Json claims = Json::parse(*payload, nullptr, false);
    if (!h.is_object() || !h.contains("alg") || h["alg"] != "HS256" || !claims.is_object())
        return std::nullopt;
    return claims;
}

} // namespace devserver
