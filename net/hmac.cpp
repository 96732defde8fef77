/*
 * Computes HMAC-SHA-1: an inner hash of the padded key XOR 0x36 followed by the message, then an
 * outer hash of the key XOR 0x5c followed by that inner digest.
 */
#include "net/hmac.h"

#include <cstdint>
#include <cstring>

clx::sha1 HmacSha1(const void* key, size_t keySize, const void* message, size_t messageSize) {
    uint8_t paddedKey[64] = {};
    // Keys longer than the 64-byte block are replaced by their 20-byte SHA-1 digest, which is then
    // zero-padded like any shorter key.
    if (keySize > 64) {
        const clx::sha1 shortened(key, keySize);
        std::memcpy(paddedKey, shortened.digest, 20);
    } else if (keySize > 0) {
        std::memcpy(paddedKey, key, keySize);
    }

    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = paddedKey[i] ^ 0x36;
    clx::sha1 inner;
    inner.Update(pad, sizeof pad);
    if (messageSize > 0) inner.Update(message, messageSize);
    inner.Finish();

    for (int i = 0; i < 64; ++i) pad[i] = paddedKey[i] ^ 0x5c;
    clx::sha1 outer;
    outer.Update(pad, sizeof pad);
    outer.Update(inner.digest, 20);
    outer.Finish();
    return outer;
}
