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
        EXPECT_EQ(Base64Encode(c.input.data(), c.input.size(), kBase64Standard), c.expected) << '"' << c.input << '"';
    }
}

TEST(Base64Encode, UsesPlusAndSlashForTheTopValues) {
    const unsigned char bytes[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Base64Encode(bytes, sizeof bytes, kBase64Standard), "+/+/");
    const unsigned char zeros[] = {0, 0, 0, 0};
    EXPECT_EQ(Base64Encode(zeros, sizeof zeros, kBase64Standard), "AAAAAA==");
}

TEST(Base64Encode, TwentyBytesGiveTwentyEightCharactersEndingInOnePad) {
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i * 13 + 7);
    const std::string text = Base64Encode(digest, sizeof digest, kBase64Standard);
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
        {&kBase64Standard, "Zm9vYg==", true, "foob"},
        {&kBase64Standard, "Zm9vYmE=", true, "fooba"},
        {&kBase64Standard, "Zm9vYmFy", true, "foobar"},
        {&kBase64Standard, "", true, ""},
        {&kBase64Standard, "+/+/", true, "\xfb\xff\xbf"},
        {&kBase64Standard, "Zm9vYg", false, ""},     // padding missing
        {&kBase64Standard, "Zm9vY===", false, ""},   // three pads
        {&kBase64Standard, "Zm=vYg==", false, ""},   // a pad inside
        {&kBase64Standard, "-_-_", false, ""},       // the URL-safe digits
        {&kBase64Standard, "Zh==", false, ""},       // spare bits set
        {&kBase64Url, "Zm9vYg", true, "foob"},
        {&kBase64Url, "-_-_", true, "\xfb\xff\xbf"},
        {&kBase64Url, "Zm9vYg==", false, ""},        // no padding in this style
        {&kBase64Url, "+/+/", false, ""},
        {&kBase64Url, "Z", false, ""},               // one digit is no byte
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
    EXPECT_FALSE(Base64Decode("Zm9v", small, sizeof small, size, kBase64Url)) << "more bytes than room";
}

}  // namespace
