/*
 * Tests PercentEncode in two forms. The one-argument form keeps RFC 3986's unreserved marks and
 * writes lowercase hex. The three-argument form takes the set of characters to keep and the hex
 * case. Table cases fix exact outputs, and a loop covers every byte value from 0 to 255.
 */
#include "net/percent.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct PercentCase {
    std::string input;
    std::string expected;
};

TEST(PercentEncode, EscapesEverythingButTheUnreservedMarks) {
    // Bytes above 0x7F are escaped one byte at a time, so "\xE9" gives "%e9". A NUL byte becomes
    // "%00" rather than ending the input.
    const PercentCase cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"/", "%2f"},
        {":", "%3a"},
        {"%", "%25"},
        {"&", "%26"},
        {"=", "%3d"},
        {"+", "%2b"},
        {"\xE9", "%e9"},
        {"\xFF", "%ff"},
        {std::string(1, '\0'), "%00"},
        {"\x7F", "%7f"},
        {"*!'()", "%2a%21%27%28%29"},
        {"http://api.example.com/oauth", "http%3a%2f%2fapi.example.com%2foauth"},
        {"a b+c", "a%20b%2bc"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.input), c.expected) << '"' << c.input << '"';
}

TEST(PercentEncode, EveryByteOutsideTheUnreservedSetTakesThreeCharacters) {
    for (int value = 0; value < 256; ++value) {
        const std::string one(1, static_cast<char>(value));
        const std::string encoded = PercentEncode(one);
        const bool unreserved = std::isalnum(value) || value == '-' || value == '.' || value == '_' ||
                                value == '~';
        // The value < 128 guard keeps every high byte on the escaped side, whatever isalnum
        // reports for it.
        if (unreserved && value < 128) {
            EXPECT_EQ(encoded, one);
        } else {
            ASSERT_EQ(encoded.size(), 3u) << value;
            EXPECT_EQ(encoded[0], '%');
            // The two hex digits parse back to the byte, for example "%2f" gives 47.
            EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), value);
            // In this form, hex letters must be lowercase only.
            for (const char c : encoded.substr(1)) EXPECT_FALSE(c >= 'A' && c <= 'F') << value;
        }
    }
}

// The two sets side by side: OAuth keeps RFC 3986's unreserved marks; the
// share page's status text keeps letters and digits only, in upper-case hex.
TEST(PercentEncode, EachProtocolGetsItsOwnSetAndCase) {
    struct Case {
        std::string input;
        PercentKeep keep;
        PercentHex hex;
        std::string expected;
    };
    // LettersAndDigits escapes the unreserved marks too, so "a-b" becomes "a%2Db" and ":" becomes
    // "%3A".
    const Case cases[] = {
        {"a-b.c_d~e", PercentKeep::Unreserved, PercentHex::Upper, "a-b.c_d~e"},
        {"a-b.c_d~e", PercentKeep::LettersAndDigits, PercentHex::Upper, "a%2Db%2Ec%5Fd%7Ee"},
        {"host:8080", PercentKeep::LettersAndDigits, PercentHex::Upper, "host%3A8080"},
        {"1&oauth_token=Z#x", PercentKeep::Unreserved, PercentHex::Upper, "1%26oauth_token%3DZ%23x"},
        {"1&oauth_token=Z#x", PercentKeep::Unreserved, PercentHex::Lower, "1%26oauth_token%3dZ%23x"},
        {"\xE3\x80\x90", PercentKeep::LettersAndDigits, PercentHex::Upper, "%E3%80%90"},
        {"", PercentKeep::LettersAndDigits, PercentHex::Lower, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.input, c.keep, c.hex), c.expected) << c.input;
}

}  // namespace
