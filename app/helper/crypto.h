#pragma once

#include "helper/openssl_handles.h"

#include <QByteArray>
#include <QByteArrayView>

// The primitives both wallet protocols share, over OpenSSL 3 EVP. Every curve here is P-256.
// Failures throw WalletException; no key material is ever put into an error text.
namespace crypto {

// A private key from its big-endian scalar (1 <= d < n), with its public point.
openssl::EvpPkey privateKeyFromScalar(QByteArrayView scalar);

// A public key from a SEC 1 point, compressed (33 bytes) or uncompressed (65 bytes); the point
// must lie on the curve.
openssl::EvpPkey publicKeyFromPoint(QByteArrayView sec1);

// A fresh key pair from the secure random source.
openssl::EvpPkey generateKey();

// The 33-byte compressed SEC 1 form of a key's public point.
QByteArray compressedPublicKey(EVP_PKEY *key);

// ECDH: the X coordinate of the shared point, exactly 32 bytes big-endian.
QByteArray ecdhSharedX(EVP_PKEY *privateKey, EVP_PKEY *peerPublicKey);

// ECDSA with SHA-256; the signature is DER (SEQUENCE of INTEGER r, INTEGER s).
QByteArray ecdsaSignSha256(EVP_PKEY *privateKey, QByteArrayView data);
bool ecdsaVerifySha256(EVP_PKEY *publicKey, QByteArrayView data, QByteArrayView derSignature);

QByteArray sha256(QByteArrayView data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
// RFC 5869 with HMAC-SHA256.
QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length);

// AES-256-GCM with a 128-bit tag and no additional data. The IV may be of any length (16 bytes
// for Apple VAS: the initial counter block then comes from GHASH). Decryption returns false on a
// tag mismatch and leaves *plain untouched then.
QByteArray aes256GcmEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plain,
                            QByteArray *tag);
bool aes256GcmDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView cipher,
                      QByteArrayView tag, QByteArray *plain);

// AES-128-CTR: the 16-byte initial counter block counts up as one big-endian number. The same
// call encrypts and decrypts.
QByteArray aes128Ctr(QByteArrayView key, QByteArrayView counterBlock, QByteArrayView data);

// Bytes from the secure random source.
QByteArray randomBytes(int count);

// Constant-time equality of two byte strings (their lengths are not secret).
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace crypto
