/*
 * Wraps OpenSSL for the server's randomness, encodings, digests and key generation, carrying bytes
 * in std::string. The random text helpers share one rejection sampler fed by randomBytes, and
 * randomHex is toHex over randomBytes. Generator, HMAC or encoding failures throw
 * std::runtime_error, while text that is not base64 yields nullopt.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace devserver {

namespace {

// Lets a unique_ptr free the generated key on every path out of generateP256PrivateKeyPem,
// including the throw after a failed encoding.
struct PkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

constexpr char kAlphanumeric[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Each pass draws `length` fresh bytes and keeps those below the limit, looping until enough
// characters exist: for 62 letters the limit is 256 - 256 % 62 = 248, for ten digits 250. A length
// of zero returns an empty string without drawing.
std::string randomFromAlphabet(std::size_t length, std::string_view alphabet)
{
    // Largest multiple of the alphabet size that fits in a byte: bytes at or above it are
    // dropped so that every character is equally likely.
    const unsigned limit = 256 - (256 % alphabet.size());
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        for (unsigned char byte : Crypto::randomBytes(length)) {
            if (byte < limit && out.size() < length)
                out.push_back(alphabet[byte % alphabet.size()]);
        }
    }
    return out;
}

// Maps a character of either alphabet to its 6-bit value, so '+' and '-' both give 62, '/' and '_'
// both 63; -1 marks anything else, '=' included.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

} // namespace

// A count of zero returns an empty string without calling RAND_bytes.
std::string Crypto::randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()),
                                static_cast<int>(count)) != 1)
        throw std::runtime_error("the random generator failed");
    return out;
}

std::string Crypto::randomHex(std::size_t byteCount)
{
    return toHex(randomBytes(byteCount));
}

std::string Crypto::randomAlphanumeric(std::size_t length)
{
    return randomFromAlphabet(length, std::string_view(kAlphanumeric, 62));
}

std::string Crypto::randomDigits(std::size_t length)
{
    return randomFromAlphabet(length, "0123456789");
}

// Lower-case, high nibble first: byte 0xA7 becomes "a7", so the output is twice the input length.
std::string Crypto::toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string Crypto::base64Encode(std::string_view bytes, bool urlSafe, bool padded)
{
    const char *alphabet = urlSafe
        ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
        : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The loop stops once fewer than three bytes remain: 5 bytes give one group of four
    // characters, then a tail of two that yields three characters and one '=' when padded, 8 in
    // all.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8
            | (unsigned char)bytes[i + 2];
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back(alphabet[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (rest == 2)
            v |= (unsigned char)bytes[i + 1] << 8;
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        if (rest == 2)
            out.push_back(alphabet[v >> 6 & 63]);
        if (padded)
            out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::optional<std::string> Crypto::base64Decode(std::string_view text)
{
    // Any number of trailing '=' is stripped, so padded and unpadded text decode alike; a length
    // of 1 mod 4 is refused because one 6-bit digit cannot complete a byte. Empty text gives an
    // empty string.
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int d = base64Digit(c);
        if (d < 0)
            return std::nullopt;
        // "TWE" supplies 18 bits: two bytes leave 2 bits, and 'E' is 4, so those bits are zero and
        // the text decodes, while "TWF" is refused.
        buffer = buffer << 6 | unsigned(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char(buffer >> bits & 0xFF));
        }
    }
    // Leftover bits must be zero, so that one text has one meaning.
    if ((buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string Crypto::sha256(std::string_view data)
{
    // The result is the 32 raw digest bytes, not hex.
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

std::string Crypto::hmacSha256(std::string_view key, std::string_view data)
{
    // Sized for the largest digest and trimmed to the length HMAC reports, 32 bytes for SHA-256.
    std::string out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.data()), data.size(),
              reinterpret_cast<unsigned char *>(out.data()), &length))
        throw std::runtime_error("HMAC failed");
    out.resize(length);
    return out;
}

bool Crypto::constantTimeEquals(std::string_view a, std::string_view b)
{
    // Unequal lengths return false at once; for equal lengths CRYPTO_memcmp takes the same time
    // wherever the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Crypto::generateP256PrivateKeyPem()
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("P-256 key generation failed");
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(
            key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR | OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS, "PEM",
            "type-specific", nullptr),
        &OSSL_ENCODER_CTX_free);
    unsigned char *data = nullptr;
    std::size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1)
        throw std::runtime_error("PEM encoding of the key failed");
    std::string pem(reinterpret_cast<const char *>(data), length);
    // The freed buffer held the private key, so it is wiped after the copy.
    OPENSSL_clear_free(data, length);
    return pem;
}

} // namespace devserver
