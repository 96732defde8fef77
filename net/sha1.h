// SHA-1 over a byte stream, fed in pieces and finished once. Used only to
// sign the access-token request (through HmacSha1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace clx {

class sha1 {
public:
    sha1() { Reset(); }
    // Hashes the whole message at once; the digest is ready on return.
    sha1(const void* data, size_t size);
    virtual ~sha1() = default;

    // Back to the empty message: zero digest, block and counts, standard
    // initial chaining values.
    void Reset();
    void Update(const void* data, size_t size);
    // Pads, appends the bit length and writes the digest. Call once per
    // message; Reset before hashing another.
    void Finish();

    // The finished hash, big-endian, followed by a zero byte.
    uint8_t digest[21];
    uint32_t chain[5];
    uint32_t countLow;
    uint32_t countHigh;
    uint8_t block[64];

private:
    void Compress(const uint8_t* data);
};

}  // namespace clx
