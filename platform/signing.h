// Ed25519 for the player's key: the key pair from a seed and a detached
// signature, from libsodium on every system (platform/signing_sodium.cpp).
// Where it cannot start, SigningAvailable is false, no key is made and every
// game stays unranked.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSigningSeedBytes = 32;
constexpr size_t kSigningPublicKeyBytes = 32;
constexpr size_t kSigningSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;

bool SigningAvailable();
// False when there is no signing here or the seed could not be used.
bool SigningKeyFromSeed(const uint8_t seed[kSigningSeedBytes], uint8_t publicKey[kSigningPublicKeyBytes],
                        uint8_t secretKey[kSigningSecretKeyBytes]);
void SignDetached(const uint8_t secretKey[kSigningSecretKeyBytes], const uint8_t* message, size_t size,
                  uint8_t signature[kSignatureBytes]);
// SHA-256 of a byte string (a ranked game's commitment names its replay by it).
constexpr size_t kSha256Bytes = 32;
void Sha256(const uint8_t* data, size_t size, uint8_t digest[kSha256Bytes]);
// Clears secret bytes in a way the compiler cannot leave out.
void WipeSecret(void* bytes, size_t size);
