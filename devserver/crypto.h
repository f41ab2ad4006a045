#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Small OpenSSL helpers. Byte strings travel as std::string (binary-safe); every random value
// comes from the operating system's generator through RAND_bytes, never from a seeded PRNG.
class Crypto {
public:
    static std::string randomBytes(std::size_t count);
    static std::string randomHex(std::size_t byteCount);
    // `length` characters drawn uniformly from [A-Za-z0-9] (rejection sampling, no modulo bias).
    static std::string randomAlphanumeric(std::size_t length);
    static std::string randomDigits(std::size_t length);

    static std::string toHex(std::string_view bytes);
    static std::string base64Encode(std::string_view bytes, bool urlSafe = false,
                                    bool padded = true);
    // Accepts the standard and the URL-safe alphabet, with or without padding; nullopt when the
    // text is not base64.
    static std::optional<std::string> base64Decode(std::string_view text);

    static std::string sha256(std::string_view data);
    static std::string hmacSha256(std::string_view key, std::string_view data);
    static bool constantTimeEquals(std::string_view a, std::string_view b);

    // A fresh P-256 private key as RFC 5915 PEM ("EC PRIVATE KEY"), the form an account's
    // wallet key is stored in.
    static std::string generateP256PrivateKeyPem();
};

} // namespace devserver
