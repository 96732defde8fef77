// libsodium on every system: Debian's package on Linux, and on Windows and in
// the browser the same version built from Debian's source package
// (scripts/windows-deps, scripts/web). In the browser its random bytes come
// from the page's crypto.getRandomValues.
#include <sodium.h>

#include "platform/signing.h"

static_assert(kSigningPublicKeyBytes == crypto_sign_PUBLICKEYBYTES && kSigningSecretKeyBytes == crypto_sign_SECRETKEYBYTES &&
              kSigningSeedBytes == crypto_sign_SEEDBYTES && kSignatureBytes == crypto_sign_BYTES);

bool SigningAvailable() {
    // Safe to call again and from several threads.
    return sodium_init() >= 0;
}

bool SigningKeyFromSeed(const uint8_t seed[kSigningSeedBytes], uint8_t publicKey[kSigningPublicKeyBytes],
                        uint8_t secretKey[kSigningSecretKeyBytes]) {
    return SigningAvailable() && crypto_sign_seed_keypair(publicKey, secretKey, seed) == 0;
}

void SignDetached(const uint8_t secretKey[kSigningSecretKeyBytes], const uint8_t* message, size_t size,
                  uint8_t signature[kSignatureBytes]) {
    crypto_sign_detached(signature, nullptr, message, size, secretKey);
}

void Sha256(const uint8_t* data, size_t size, uint8_t digest[kSha256Bytes]) {
    static_assert(kSha256Bytes == crypto_hash_sha256_BYTES);
    crypto_hash_sha256(digest, data, size);
}

void WipeSecret(void* bytes, size_t size) { sodium_memzero(bytes, size); }
