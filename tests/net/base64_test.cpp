/*
 * Checks Base64Encode against fixed inputs: the RFC 4648 vectors, the two highest alphabet values,
 * padding of a partial group, and the length of a 20-byte input.
 */
#include "net/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Base64Case {
    std::string input;
    std::string expected;
};

// The test vectors of RFC 4648, section 10.
TEST(Base64Encode, MatchesTheRfcVectors) {
    const Base64Case cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.input.data(), c.input.size()), c.expected) << '"' << c.input << '"';
    }
}

// The bytes fb ff bf split into 6-bit values 62, 63, 62, 63, which are '+', '/', '+', '/'. Four
// zero bytes make one full group "AAAA" and one byte left over, padded to "AA==".
TEST(Base64Encode, UsesPlusAndSlashForTheTopValues) {
    const unsigned char bytes[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Base64Encode(bytes, sizeof bytes), "+/+/");
    const unsigned char zeros[] = {0, 0, 0, 0};
    EXPECT_EQ(Base64Encode(zeros, sizeof zeros), "AAAAAA==");
}

// 20 bytes are six full 3-byte groups (24 characters) plus 2 bytes (4 characters with one '='). So
// character 26 is data, and no line break is inserted.
TEST(Base64Encode, TwentyBytesGiveTwentyEightCharactersEndingInOnePad) {
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i * 13 + 7);
    const std::string text = Base64Encode(digest, sizeof digest);
    ASSERT_EQ(text.size(), 28u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_NE(text[26], '=');
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
