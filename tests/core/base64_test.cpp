#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        EXPECT_EQ(Base64Encode(c.input.data(), c.input.size(), BASE64_STANDARD), c.expected) << '"' << c.input << '"';
    }
}

TEST(Base64Encode, UsesPlusAndSlashForTheTopValues) {
    const unsigned char bytes[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Base64Encode(bytes, sizeof bytes, BASE64_STANDARD), "+/+/");
    const unsigned char zeros[] = {0, 0, 0, 0};
    EXPECT_EQ(Base64Encode(zeros, sizeof zeros, BASE64_STANDARD), "AAAAAA==");
}

TEST(Base64Encode, TwentyBytesGiveTwentyEightCharactersEndingInOnePad) {
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i * 13 + 7);
    const std::string text = Base64Encode(digest, sizeof digest, BASE64_STANDARD);
    ASSERT_EQ(text.size(), 28u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_NE(text[26], '=');
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Both styles decode what they encode, and refuse what no encoding gives:
// the other style's digits, padding where it does not belong or missing
// where it does, and spare bits that are not zero.
TEST(Base64Decode, EachStyleTakesItsOwnTextsOnly) {
    struct Case {
        const Base64Style* style;
        std::string text;
        bool ok;
        std::string bytes;
    };
    const Case cases[] = {
        {&BASE64_STANDARD, "Zm9vYg==", true, "foob"},
        {&BASE64_STANDARD, "Zm9vYmE=", true, "fooba"},
        {&BASE64_STANDARD, "Zm9vYmFy", true, "foobar"},
        {&BASE64_STANDARD, "", true, ""},
        {&BASE64_STANDARD, "+/+/", true, "\xfb\xff\xbf"},
        {&BASE64_STANDARD, "Zm9vYg", false, ""},     // padding missing
        {&BASE64_STANDARD, "Zm9vY===", false, ""},   // three pads
        {&BASE64_STANDARD, "Zm=vYg==", false, ""},   // a pad inside
        {&BASE64_STANDARD, "-_-_", false, ""},       // the URL-safe digits
        {&BASE64_STANDARD, "Zh==", false, ""},       // spare bits set
        {&BASE64_URL, "Zm9vYg", true, "foob"},
        {&BASE64_URL, "-_-_", true, "\xfb\xff\xbf"},
        {&BASE64_URL, "Zm9vYg==", false, ""},        // no padding in this style
        {&BASE64_URL, "+/+/", false, ""},
        {&BASE64_URL, "Z", false, ""},               // one digit is no byte
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        size_t size = 99;
        const bool ok = Base64Decode(c.text, out, sizeof out, size, *c.style);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size), c.bytes) << c.text;
            EXPECT_EQ(Base64Encode(out, size, *c.style), c.text) << "one text per byte string";
        }
    }
    uint8_t small[2];
    size_t size = 0;
    EXPECT_FALSE(Base64Decode("Zm9v", small, sizeof small, size, BASE64_URL)) << "more bytes than room";
}

}  // namespace
