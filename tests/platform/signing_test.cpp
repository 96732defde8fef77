// The player's key signs the same on every system: RFC 8032's Ed25519 test
// vectors (section 7.1, tests 1 to 3) through the game's own signing calls.
// The Windows suite runs this file too, against the libsodium built for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/signing.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Each pair of hex digits becomes one byte; a lone trailing digit is dropped, and an empty
    // string gives an empty message.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
    // Lower-case digits, high nibble first, so the result can be compared as text with the
    // lower-case hex in kVectors.
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t k = 0; k < size; ++k) {
        hex += digits[bytes[k] >> 4];
        hex += digits[bytes[k] & 15];
    }
    return hex;
}

struct Vector {
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// Each entry holds the seed, public key, message and signature as lower-case hex. The messages are
// 0, 1 and 2 bytes long.
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Signing, KnownVectorsGiveTheirKeysAndSignatures) {
    // This is checked first, so a build without signing fails here rather than through the vector
    // comparisons.
    ASSERT_TRUE(SigningAvailable()) << "this build cannot sign: every game would stay unranked";
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.seed);
        const std::vector<uint8_t> seed = FromHex(v.seed), message = FromHex(v.message);
        ASSERT_EQ(seed.size(), kSigningSeedBytes);
        uint8_t publicKey[kSigningPublicKeyBytes] = {}, secretKey[kSigningSecretKeyBytes] = {};
        // The key pair is derived from the seed alone; the public key must equal the vector's own.
        ASSERT_TRUE(SigningKeyFromSeed(seed.data(), publicKey, secretKey));
        EXPECT_EQ(ToHex(publicKey, sizeof publicKey), v.publicKey);
        // The secret key is the seed followed by the public key.
        EXPECT_EQ(ToHex(secretKey, sizeof secretKey), std::string(v.seed) + v.publicKey);
        uint8_t signature[kSignatureBytes] = {};
        // Ed25519 signatures do not depend on randomness, so the signature must match the vector
        // byte for byte.
        SignDetached(secretKey, message.data(), message.size(), signature);
        EXPECT_EQ(ToHex(signature, sizeof signature), v.signature);
    }
}

TEST(Signing, WipedSecretIsAllZero) {
    const std::vector<uint8_t> seed = FromHex(kVectors[0].seed);
    uint8_t publicKey[kSigningPublicKeyBytes], secretKey[kSigningSecretKeyBytes];
    ASSERT_TRUE(SigningKeyFromSeed(seed.data(), publicKey, secretKey));
    WipeSecret(secretKey, sizeof secretKey);
    // After wiping, every byte must read as two '0' hex digits, so the expected text is twice the
    // key's length in bytes.
    EXPECT_EQ(ToHex(secretKey, sizeof secretKey), std::string(2 * kSigningSecretKeyBytes, '0'));
}

}  // namespace
