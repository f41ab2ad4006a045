/*
 * Generates a key and encodes the whole pair as PEM in the key type's own structure; failing to
 * build the encoder or to encode throws std::runtime_error.
 */
#include "wallet/test_key.h"

#include "helper/crypto.h"

#include <openssl/encoder.h>

#include <memory>
#include <stdexcept>

namespace virtual_wallet {

TestKey TestKey::generate() {
    TestKey result;
    result.key = crypto::generateKey();
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(result.key.get(), EVP_PKEY_KEYPAIR, "PEM", "type-specific",
                                      nullptr),
        &OSSL_ENCODER_CTX_free);
    // With a null buffer OpenSSL allocates the output, which is freed with OPENSSL_free once
    // copied into the QString.
    unsigned char *data = nullptr;
    size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1)
        throw std::runtime_error("cannot encode the test key");
    result.pem = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(length));
    OPENSSL_free(data);
    return result;
}

} // namespace virtual_wallet
