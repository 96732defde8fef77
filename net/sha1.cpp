/*
 * Implements SHA-1. Update copies input into the 64-byte block and compresses each full block into
 * the five chaining words, while countLow and countHigh together hold the byte count as one 64-bit
 * number. Finish pads, appends the bit length and writes the digest. The one-shot constructor runs
 * Reset, Update and Finish in that order.
 */
#include "net/sha1.h"

#include <cstring>

namespace clx {

namespace {

// Callers pass 1, 5 or 30 bits; a shift of 0 would make the right shift 32, which C++ leaves
// undefined.
uint32_t RotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

sha1::sha1(const void* data, size_t size) {
    Reset();
    if (size != 0) Update(data, size);
    Finish();
}

void sha1::Reset() {
    std::memset(digest, 0, sizeof digest);
    std::memset(block, 0, sizeof block);
    countLow = 0;
    countHigh = 0;
    chain[0] = 0x67452301u;
    chain[1] = 0xEFCDAB89u;
    chain[2] = 0x98BADCFEu;
    chain[3] = 0x10325476u;
    chain[4] = 0xC3D2E1F0u;
}

void sha1::Compress(const uint8_t* data) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (uint32_t(data[4 * t]) << 24) | (uint32_t(data[4 * t + 1]) << 16) |
               (uint32_t(data[4 * t + 2]) << 8) | uint32_t(data[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3], e = chain[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
    chain[4] += e;
}

void sha1::Update(const void* data, size_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // The bytes already waiting in block: the count modulo 64, since a block is compressed as
        // soon as it fills.
        const size_t used = countLow % 64;
        size_t take = 64 - used;
        if (take > size) take = size;
        std::memcpy(block + used, in, take);
        const uint32_t before = countLow;
        countLow += static_cast<uint32_t>(take);
        // The low word wrapped, so the carry goes into the high word.
        if (countLow < before) ++countHigh;
        in += take;
        size -= take;
        if (countLow % 64 == 0) Compress(block);
    }
}

void sha1::Finish() {
    // The length in bits, taken before the padding changes the counts.
    const uint32_t bitsHigh = (countHigh << 3) | (countLow >> 29);
    const uint32_t bitsLow = countLow << 3;

    const uint8_t marker = 0x80;
    Update(&marker, 1);
    const uint8_t zero = 0;
    while (countLow % 64 != 56) Update(&zero, 1);
    const uint8_t length[8] = {
        uint8_t(bitsHigh >> 24), uint8_t(bitsHigh >> 16), uint8_t(bitsHigh >> 8), uint8_t(bitsHigh),
        uint8_t(bitsLow >> 24),  uint8_t(bitsLow >> 16),  uint8_t(bitsLow >> 8),  uint8_t(bitsLow),
    };
    Update(length, sizeof length);

    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = uint8_t(chain[i] >> 24);
        digest[4 * i + 1] = uint8_t(chain[i] >> 16);
        digest[4 * i + 2] = uint8_t(chain[i] >> 8);
        digest[4 * i + 3] = uint8_t(chain[i]);
    }
    digest[20] = 0;
    std::memset(block, 0, sizeof block);
}

}  // namespace clx
