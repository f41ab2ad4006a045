/*
 * Wraps OpenSSL 3 calls for P-256 keys, ECDH, ECDSA, SHA-256, HMAC, HKDF, AES-GCM and AES-CTR
 * behind byte-array functions. Every failure goes through fail, which empties the thread's OpenSSL
 * error queue and throws a WalletException that names only the operation. Keys are imported
 * through a parameter builder: p256KeyParams starts it with the group name, and keyFromParams
 * turns it into an EVP_PKEY. The AES functions share cipherContext, gcmContext and cipherUpdate,
 * so each message gets a fresh context. Verification and GCM decryption report a rejected input by
 * returning false, after clearing the error queue themselves.
 */
#include "helper/crypto.h"

#include "helper/wallet_exception.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

namespace crypto {

namespace {

// Reinterprets the view's chars as the unsigned bytes OpenSSL takes; the non-const overload below
// serves output buffers.
const unsigned char *u8(QByteArrayView bytes) {
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

// Uses the non-const QByteArray::data, which detaches a shared array, so OpenSSL writes only into
// this array's own bytes.
unsigned char *u8(QByteArray &bytes) {
    return reinterpret_cast<unsigned char *>(bytes.data());
}

// OpenSSL's error queue is per thread; it is emptied so a later, unrelated call does not report
// this failure.
[[noreturn]] void fail(const char *operation) {
    ERR_clear_error();
    throw WalletException(QString::fromLatin1(operation) + " failed");
}

// OpenSSL returns 1 on success and 0 or a negative value on failure, so every value up to 0 is
// treated as failure.
void check(int result, const char *operation) {
    if (result <= 0)
        fail(operation);
}

openssl::EcGroup p256Group() {
    openssl::EcGroup group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group)
        fail("P-256 group");
    return group;
}

// selection says what the parameters hold: EVP_PKEY_KEYPAIR for a scalar with its point, or
// EVP_PKEY_PUBLIC_KEY for a point alone. raw becomes owned by the returned handle.
openssl::EvpPkey keyFromParams(OSSL_PARAM_BLD *builder, int selection, const char *operation) {
    openssl::OsslParams params(OSSL_PARAM_BLD_to_param(builder));
    openssl::EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !ctx)
        fail(operation);
    check(EVP_PKEY_fromdata_init(ctx.get()), operation);
    EVP_PKEY *raw = nullptr;
    check(EVP_PKEY_fromdata(ctx.get(), &raw, selection, params.get()), operation);
    return openssl::EvpPkey(raw);
}

// A parameter builder for a P-256 key, with the group already named.
openssl::OsslParamBld p256KeyParams(const char *operation) {
    openssl::OsslParamBld builder(OSSL_PARAM_BLD_new());
    if (!builder)
        fail(operation);
    // A length of 0 makes OpenSSL measure the curve name up to its terminating zero.
    check(OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME,
                                          SN_X9_62_prime256v1, 0),
          operation);
    return builder;
}

constexpr int kGcmTagSize = 16;

openssl::EvpCipherCtx cipherContext(const char *operation) {
    openssl::EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        fail(operation);
    return ctx;
}

// An AES-256-GCM context for one message, keyed, with an IV of the given length (GCM's own
// default is 12 bytes).
openssl::EvpCipherCtx gcmContext(QByteArrayView key, QByteArrayView iv, bool encrypt,
                                 const char *operation) {
    // Any key that is not 32 bytes throws before a context is made.
    if (key.size() != 32)
        fail(operation);
    openssl::EvpCipherCtx ctx = cipherContext(operation);
    const int direction = encrypt ? 1 : 0;
    // The cipher is chosen first with no key or IV, because the IV length must be set before the
    // IV is given. The second init then supplies the key and the IV.
    check(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, direction),
          operation);
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr),
          operation);
    check(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(iv), direction), operation);
    return ctx;
}

// The whole input through the cipher; *length is what it wrote, for the final step.
QByteArray cipherUpdate(EVP_CIPHER_CTX *ctx, QByteArrayView in, int *length,
                        const char *operation) {
    // GCM and CTR are stream modes, so the output is exactly as long as the input and the final
    // step adds no bytes. *length still tells the final step where to write. Empty input skips the
    // update call.
    QByteArray out(in.size(), '\0');
    *length = 0;
    if (!in.isEmpty())
        check(EVP_CipherUpdate(ctx, u8(out), length, u8(in), int(in.size())), operation);
    return out;
}

} // namespace

openssl::EvpPkey privateKeyFromScalar(QByteArrayView scalar) {
    const char *operation = "Loading the EC private key";
    openssl::EcGroup group = p256Group();
    // Leading zero bytes do not change the number, so a 33-byte scalar with a zero first byte
    // gives the same key. An empty scalar reads as zero and is rejected below.
    openssl::Bignum d(BN_bin2bn(u8(scalar), int(scalar.size()), nullptr));
    openssl::BnCtx bnCtx(BN_CTX_new());
    if (!d || !bnCtx)
        fail(operation);
    // The error text states the rule, never the value.
    if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0)
        throw WalletException("EC private key out of range for P-256");

    openssl::EcPoint publicPoint(EC_POINT_new(group.get()));
    if (!publicPoint)
        fail(operation);
    // The public point d·G is computed here so the key is imported as a full pair, which lets
    // compressedPublicKey read the point back.
    check(EC_POINT_mul(group.get(), publicPoint.get(), d.get(), nullptr, nullptr, bnCtx.get()),
          operation);
    unsigned char point[65];
    // The uncompressed form is 65 bytes: the 0x04 prefix, then 32 bytes of X and 32 bytes of Y.
    // Any other length from the conversion is a failure.
    if (EC_POINT_point2oct(group.get(), publicPoint.get(), POINT_CONVERSION_UNCOMPRESSED, point,
                           sizeof point, bnCtx.get()) != sizeof point)
        fail(operation);

    openssl::OsslParamBld builder = p256KeyParams(operation);
    check(OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()), operation);
    check(OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point,
                                           sizeof point),
          operation);
    return keyFromParams(builder.get(), EVP_PKEY_KEYPAIR, operation);
}

openssl::EvpPkey publicKeyFromPoint(QByteArrayView sec1) {
    // The error text carries only the length.
    if (sec1.size() != 33 && sec1.size() != 65)
        throw WalletException("Invalid EC point length: " + QString::number(sec1.size()));
    const char *operation = "Decoding the EC public point";
    openssl::EcGroup group = p256Group();
    openssl::EcPoint point(EC_POINT_new(group.get()));
    openssl::BnCtx bnCtx(BN_CTX_new());
    if (!point || !bnCtx)
        fail(operation);
    // Rejects points off the curve and, with the length check above, the point at infinity.
    if (EC_POINT_oct2point(group.get(), point.get(), u8(sec1), size_t(sec1.size()), bnCtx.get()) <=
        0) {
        ERR_clear_error();
        throw WalletException("EC point is not on P-256");
    }

    // The caller's bytes go into the key as given; the decoding above only validated them.
    openssl::OsslParamBld builder = p256KeyParams(operation);
    check(OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, sec1.data(),
                                           size_t(sec1.size())),
          operation);
    return keyFromParams(builder.get(), EVP_PKEY_PUBLIC_KEY, operation);
}

openssl::EvpPkey generateKey() {
    openssl::EvpPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", SN_X9_62_prime256v1));
    if (!key)
        fail("Generating an EC key");
    return key;
}

QByteArray compressedPublicKey(EVP_PKEY *key) {
    unsigned char point[65];
    size_t length = 0;
    check(
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length),
        "Reading the EC public point");
    // A key imported from a compressed point may report that 33-byte form, which is returned
    // unchanged.
    if (length == 33)
        return QByteArray(reinterpret_cast<const char *>(point), 33);
    if (length != 65 || point[0] != 0x04)
        throw WalletException("Unexpected EC public point encoding");
    QByteArray compressed(33, '\0');
    // The prefix is 0x02 for an even Y and 0x03 for an odd Y, and point[64] is the last byte of Y.
    // For example, a Y ending in 0x37 is odd, so the result is 0x03 followed by the 32 bytes of X.
    compressed[0] = char(0x02 | (point[64] & 1));
    memcpy(compressed.data() + 1, point + 1, 32);
    return compressed;
}

QByteArray ecdhSharedX(EVP_PKEY *privateKey, EVP_PKEY *peerPublicKey) {
    const char *operation = "ECDH";
    openssl::EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey, nullptr));
    if (!ctx)
        fail(operation);
    check(EVP_PKEY_derive_init(ctx.get()), operation);
    check(EVP_PKEY_derive_set_peer(ctx.get(), peerPublicKey), operation);
    size_t length = 0;
    // The first derive, with a null buffer, only reports the size needed. The second writes the
    // secret and may report a shorter actual length.
    check(EVP_PKEY_derive(ctx.get(), nullptr, &length), operation);
    QByteArray secret(qsizetype(length), '\0');
    check(EVP_PKEY_derive(ctx.get(), u8(secret), &length), operation);
    secret.truncate(qsizetype(length));
    // OpenSSL already pads to the field size; the padding here keeps the contract explicit.
    if (secret.size() > 32)
        fail(operation);
    // For example, a 31-byte secret gets one zero byte in front and becomes 32 bytes.
    return QByteArray(32 - secret.size(), '\0') + secret;
}

QByteArray ecdsaSignSha256(EVP_PKEY *privateKey, QByteArrayView data) {
    const char *operation = "ECDSA signing";
    openssl::EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        fail(operation);
    check(
        EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, privateKey, nullptr),
        operation);
    size_t length = 0;
    // The same two-call pattern: the first call gives the largest possible DER size, the second
    // the actual one. DER length varies with the leading bytes of r and s, so the array is cut to
    // the actual size.
    check(EVP_DigestSign(ctx.get(), nullptr, &length, u8(data), size_t(data.size())), operation);
    QByteArray signature(qsizetype(length), '\0');
    check(EVP_DigestSign(ctx.get(), u8(signature), &length, u8(data), size_t(data.size())),
          operation);
    signature.truncate(qsizetype(length));
    return signature;
}

bool ecdsaVerifySha256(EVP_PKEY *publicKey, QByteArrayView data, QByteArrayView derSignature) {
    openssl::EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        fail("ECDSA verification");
    check(
        EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, publicKey, nullptr),
        "ECDSA verification");
    // 1 means a valid signature. 0 (mismatch) and a negative value (malformed DER) both give
    // false. Failures in the setup above still throw.
    const int result = EVP_DigestVerify(ctx.get(), u8(derSignature), size_t(derSignature.size()),
                                        u8(data), size_t(data.size()));
    // A rejected or malformed signature leaves entries in the error queue; they are cleared so
    // later calls do not report them.
    ERR_clear_error();
    return result == 1;
}

QByteArray sha256(QByteArrayView data) {
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    // The digest is always 32 bytes, so the written length is not read.
    check(EVP_Digest(data.data(), size_t(data.size()), u8(digest), &length, EVP_sha256(), nullptr),
          "SHA-256");
    return digest;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
    const char *operation = "HMAC-SHA256";
    openssl::EvpMac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac)
        fail(operation);
    openssl::EvpMacCtx ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        fail(operation);
    // The name is a writable array because OSSL_PARAM takes a non-const pointer; length 0 means
    // OpenSSL measures it up to its terminating zero.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    check(EVP_MAC_init(ctx.get(), u8(key), size_t(key.size()), params), operation);
    check(EVP_MAC_update(ctx.get(), u8(data), size_t(data.size())), operation);
    QByteArray out(32, '\0');
    size_t length = 0;
    // The final call writes the full 32-byte HMAC-SHA256, so out needs no truncation.
    check(EVP_MAC_final(ctx.get(), u8(out), &length, size_t(out.size())), operation);
    return out;
}

QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length) {
    const char *operation = "HKDF-SHA256";
    openssl::EvpKdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        fail(operation);
    openssl::EvpKdfCtx ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        fail(operation);
    char digestName[] = "SHA256";
    // OSSL_PARAM takes non-const pointers; the buffers are only read. OpenSSL refuses an empty
    // salt or info parameter, so an empty one is left out: RFC 5869 reads a missing salt as
    // HashLen zero bytes and a missing info as empty, as OpenSSL does.
    OSSL_PARAM params[5];
    // The array has five slots: digest, key, optional salt, optional info and the end marker.
    int count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, const_cast<char *>(ikm.data()), size_t(ikm.size()));
    if (!salt.isEmpty())
        params[count++] = OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.data()), size_t(salt.size()));
    if (!info.isEmpty())
        params[count++] = OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()), size_t(info.size()));
    params[count] = OSSL_PARAM_construct_end();
    // RFC 5869 allows at most 255 × 32 = 8160 output bytes. A longer request makes the derive
    // fail, and this function then throws.
    QByteArray out(length, '\0');
    check(EVP_KDF_derive(ctx.get(), u8(out), size_t(length), params), operation);
    return out;
}

QByteArray aes256GcmEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plain,
                            QByteArray *tag) {
    const char *operation = "AES-256-GCM encryption";
    openssl::EvpCipherCtx ctx = gcmContext(key, iv, true, operation);
    int length = 0;
    QByteArray cipher = cipherUpdate(ctx.get(), plain, &length, operation);
    // Final writes after the bytes already produced; it adds none in GCM, but it must run before
    // the tag can be read.
    check(EVP_CipherFinal_ex(ctx.get(), u8(cipher) + length, &length), operation);
    // tag must point to the caller's array; it is resized to 16 bytes before the tag is copied in.
    tag->resize(kGcmTagSize);
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, tag->data()),
          operation);
    return cipher;
}

bool aes256GcmDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher,
                      QByteArrayView tag, QByteArray *plain) {
    const char *operation = "AES-256-GCM decryption";
    // A tag of the wrong length throws here rather than returning false.
    if (tag.size() != kGcmTagSize)
        fail(operation);
    openssl::EvpCipherCtx ctx = gcmContext(key, iv, false, operation);
    int length = 0;
    QByteArray out = cipherUpdate(ctx.get(), cipher, &length, operation);
    // The expected tag is set before the final step, which compares it with the tag computed over
    // the ciphertext.
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                              const_cast<char *>(tag.data())),
          operation);
    // A mismatch is an ordinary false: the decrypted bytes in out are dropped and *plain keeps its
    // old contents.
    if (EVP_CipherFinal_ex(ctx.get(), u8(out) + length, &length) <= 0) {
        ERR_clear_error();
        return false;
    }
    *plain = std::move(out);
    return true;
}

QByteArray aes128Ctr(QByteArrayView key, QByteArrayView counterBlock, QByteArrayView data) {
    const char *operation = "AES-128-CTR";
    // Both the key and the counter block must be 16 bytes; anything else throws.
    if (key.size() != 16 || counterBlock.size() != 16)
        fail(operation);
    openssl::EvpCipherCtx ctx = cipherContext(operation);
    check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, u8(key), u8(counterBlock)),
          operation);
    int length = 0;
    QByteArray out = cipherUpdate(ctx.get(), data, &length, operation);
    // CTR adds nothing at the final step, so out already holds the whole result.
    check(EVP_EncryptFinal_ex(ctx.get(), u8(out) + length, &length), operation);
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    // A count of zero returns an empty array without calling the random source.
    if (count > 0)
        check(RAND_bytes(u8(out), count), "Secure random source");
    return out;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    // Inputs of different lengths return false at once. Inputs of equal length are compared in
    // time that depends only on their length.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace crypto
