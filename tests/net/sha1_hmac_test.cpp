/*
 * Checks clx::sha1 and HmacSha1 against known hex digests, each shown with Hex over the 20 digest
 * bytes. The message constructor hashes a whole message in one call; Update followed by Finish
 * hashes it in pieces. The tests also read the hasher's public fields digest, block, countLow and
 * countHigh to pin down its state after Finish and Reset and how its byte count carries. HmacSha1
 * is checked on fixed key and message pairs, and by showing that a key longer than the 64-byte
 * block acts as its own digest.
 */
#include "net/hmac.h"
#include "net/sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/net/reference.h"

namespace {

using net_test::Hex;

// Only the 20 digest bytes are shown; the zero byte Finish leaves after them is never part of the
// hex.
std::string DigestHex(const clx::sha1& hash) {
    return Hex(hash.digest, 20);
}

// The pointer-and-length constructor leaves the object holding the finished digest, so no Finish
// call is needed here.
std::string Sha1Hex(const std::string& message) {
    return DigestHex(clx::sha1(message.data(), message.size()));
}

struct HashCase {
    std::string message;
    const char* expected;
};

// FIPS 180-4 examples, RFC 3174 test cases, and messages of 'a' whose lengths
// straddle the 56-byte padding limit and the 64-byte block (digests from
// Python's hashlib).
TEST(Sha1, MatchesPublishedVectors) {
    std::string rfc3174Case4;
    for (int i = 0; i < 10; ++i) rfc3174Case4 += "0123456701234567012345670123456701234567012345670123456701234567";
    // The 'a' lengths cover both padding edges: 55 bytes plus the 0x80 byte and the 8-byte length
    // fill one block exactly (55 + 1 + 8 = 64), 56 spills into a second block, and 63, 64 and 65
    // sit just before, on and after a block boundary.
    const HashCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {rfc3174Case4, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
    for (const auto& c : cases) {
        // The length names the failing case, since printing the long messages would not help.
        EXPECT_EQ(Sha1Hex(c.message), c.expected) << "length " << c.message.size();
    }
}

TEST(Sha1, MillionAsFedInUnevenPieces) {
    // 997 is prime, so the pieces end at a different offset in the 64-byte block each time and
    // Update must join partial blocks; 1003 pieces make 999,991 bytes and a last piece of 9
    // completes the million.
    const std::string piece(997, 'a');
    clx::sha1 hash;
    size_t left = 1000000;
    while (left > 0) {
        const size_t take = left < piece.size() ? left : piece.size();
        hash.Update(piece.data(), take);
        left -= take;
    }
    // digest holds the result only after Finish, which follows the last Update.
    hash.Finish();
    EXPECT_EQ(DigestHex(hash), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// After Finish the byte past the digest is zero and block is wiped; Reset clears digest and both
// count words, and the same object then hashes "abc" as a fresh one does.
TEST(Sha1, FinishLeavesTerminatedDigestAndClearedBlock) {
    clx::sha1 hash;
    hash.Update("abc", 3);
    hash.Finish();
    EXPECT_EQ(hash.digest[20], 0);
    for (const uint8_t b : hash.block) EXPECT_EQ(b, 0);
    hash.Reset();
    for (const uint8_t b : hash.digest) EXPECT_EQ(b, 0);
    EXPECT_EQ(hash.countLow, 0u);
    EXPECT_EQ(hash.countHigh, 0u);
    hash.Update("abc", 3);
    hash.Finish();
    EXPECT_EQ(DigestHex(hash), "a9993e364706816aba3e25717850c26c9cd0d89d") << "usable again after Reset";
}

TEST(Sha1, LowByteCountCarriesIntoTheHighWord) {
    // Hashing 4 GiB is too slow for a unit test: start just below the wrap.
    clx::sha1 wrapped;
    // 0xFFFFFFC0 is 2^32 - 64, so adding 64 bytes wraps countLow to exactly 0 and the carry must
    // appear as 1 in countHigh.
    wrapped.countLow = 0xFFFFFFC0u;  // a multiple of 64: the block is empty
    wrapped.Update(std::string(64, 'x').data(), 64);
    EXPECT_EQ(wrapped.countLow, 0u);
    EXPECT_EQ(wrapped.countHigh, 1u);
}

struct HmacCase {
    std::string key;
    std::string message;
    const char* expected;
};

// RFC 2202, section 3, plus keys of 63, 64 and 65 bytes around the block
// size (values from Python's hmac).
TEST(HmacSha1, MatchesPublishedVectors) {
    std::string key4;
    // Bytes 0x01 to 0x19, the 25-byte key of RFC 2202 case 4.
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    // ramp(n) gives n bytes following (i * 7 + 1) & 255, i.e. 1, 8, 15, 22 and so on, so keys of
    // different lengths differ.
    auto ramp = [](int n) {
        std::string k;
        for (int i = 0; i < n; ++i) k += static_cast<char>((i * 7 + 1) & 255);
        return k;
    };
    // The 80-byte keys and ramp(65) exceed the block and are hashed first, ramp(64) is used as it
    // is, and the last two rows show that empty keys and messages are accepted.
    const HmacCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {ramp(63), "korvamoss", "dfd9d5e1285f2c12f3b01cd103594d414b076f6a"},
        {ramp(64), "korvamoss", "7b8e98bf80ba8c1665b6771d6067ebdb89bf5eb7"},
        {ramp(65), "korvamoss", "481fb8cb2bcb1f280eccae4d0906a924ded2598a"},
        {"key", "", "f42bb0eeb018ebbd4597ae7213711ec60760843f"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestHex(HmacSha1(c.key.data(), c.key.size(), c.message.data(), c.message.size())),
                  c.expected)
            << "key length " << c.key.size() << ", message length " << c.message.size();
    }
}

// A key longer than the block is replaced by its SHA-1, so passing that 20-byte digest as the key
// gives the same MAC; 65 bytes is the shortest key that does this.
TEST(HmacSha1, KeyLongerThanBlockActsAsItsDigest) {
    const std::string longKey(65, 'k');
    const clx::sha1 keyHash(longKey.data(), longKey.size());
    const std::string message = "GET&x&y";
    EXPECT_EQ(DigestHex(HmacSha1(longKey.data(), longKey.size(), message.data(), message.size())),
              DigestHex(HmacSha1(keyHash.digest, 20, message.data(), message.size())));
    // A 64-byte key is used as it is, so it differs from its own digest.
    const std::string blockKey(64, 'k');
    const clx::sha1 blockHash(blockKey.data(), blockKey.size());
    // This inequality fixes the cutoff at more than 64 bytes, not 64 or more.
    EXPECT_NE(DigestHex(HmacSha1(blockKey.data(), blockKey.size(), message.data(), message.size())),
              DigestHex(HmacSha1(blockHash.digest, 20, message.data(), message.size())));
}

}  // namespace
