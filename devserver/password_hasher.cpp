/*
 * Turns passwords into self-describing scrypt records and checks them. hash picks a fresh 16-byte
 * salt and writes the cost parameters beside the derived key. verify reads the parameters back
 * from the record rather than from the constants, so records made with other costs still verify.
 */
#include "password_hasher.h"

#include "crypto.h"

#include <openssl/evp.h>

#include <sstream>
#include <stdexcept>
#include <vector>

namespace devserver {

namespace {

constexpr std::uint64_t kN = 16384;
constexpr std::uint64_t kR = 8;
constexpr std::uint64_t kP = 1;
constexpr std::size_t kKeyBytes = 32;

std::string derive(std::string_view password, const std::string &salt, std::uint64_t n,
                   std::uint64_t r, std::uint64_t p)
{
    std::string key(kKeyBytes, '\0');
    // 256 MiB is the memory ceiling handed to OpenSSL; N = 2^14 with r = 8 needs about 16 MiB (128
    // * r * N bytes), well within it.
    if (EVP_PBE_scrypt(password.data(), password.size(),
                       reinterpret_cast<const unsigned char *>(salt.data()), salt.size(), n, r,
                       p, 256ull * 1024 * 1024, reinterpret_cast<unsigned char *>(key.data()),
                       key.size())
        != 1)
        throw std::runtime_error("scrypt failed");
    return key;
}

} // namespace

std::string PasswordHasher::hash(std::string_view password)
{
    std::string salt = Crypto::randomBytes(16);
    std::ostringstream out;
    out << "scrypt$" << kN << '$' << kR << '$' << kP << '$' << Crypto::base64Encode(salt) << '$'
        << Crypto::base64Encode(derive(password, salt, kN, kR, kP));
    return out.str();
}

bool PasswordHasher::verify(std::string_view password, const std::string &stored)
{
    std::vector<std::string> parts;
    std::stringstream in(stored);
    for (std::string part; std::getline(in, part, '$');)
        parts.push_back(part);
    // Exactly six '$'-separated fields are required; base64 never produces '$', so salt and hash
    // cannot split further.
    if (parts.size() != 6 || parts[0] != "scrypt")
        return false;
    try {
        std::uint64_t n = std::stoull(parts[1]);
        std::uint64_t r = std::stoull(parts[2]);
        std::uint64_t p = std::stoull(parts[3]);
        auto salt = Crypto::base64Decode(parts[4]);
        auto expected = Crypto::base64Decode(parts[5]);
        // Parameters are bounded before deriving, so a stored record cannot demand unbounded work;
        // a combination that still exceeds the memory ceiling makes derive throw, which the catch
        // below turns into false.
        if (!salt || !expected || n > (1u << 20) || r > 32 || p > 16)
            return false;
        return Crypto::constantTimeEquals(derive(password, *salt, n, r, p), *expected);
    } catch (const std::exception &) {
        // stoull throws on non-numeric or out-of-range text, and derive throws when scrypt fails;
        // every such record simply fails to verify.
        return false;
    }
}

} // namespace devserver
