#pragma once

#include <string>
#include <string_view>

namespace devserver {

// Salted, deliberately slow password hashes (scrypt, N = 2^14, r = 8, p = 1, 16-byte salt).
// The stored text is "scrypt$N$r$p$salt$hash" with base64 salt and hash, so that stronger
// parameters can come later without breaking stored accounts.
class PasswordHasher {
public:
    static std::string hash(std::string_view password);
    static bool verify(std::string_view password, const std::string &stored);
};

} // namespace devserver
