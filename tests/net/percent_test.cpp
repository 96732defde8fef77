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
        if (unreserved && value < 128) {
            EXPECT_EQ(encoded, one);
        } else {
            ASSERT_EQ(encoded.size(), 3u) << value;
            EXPECT_EQ(encoded[0], '%');
            EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), value);
            for (const char c : encoded.substr(1)) EXPECT_FALSE(c >= 'A' && c <= 'F') << value;
        }
    }
}

TEST(UpperCaseEscapes, RaisesOnlyTheTwoCharactersAfterEachPercent) {
    EXPECT_EQ(UpperCaseEscapes("http%3a%2f%2fhost%2foauth%2faccess_token"),
              "http%3A%2F%2Fhost%2Foauth%2Faccess_token");
    EXPECT_EQ(UpperCaseEscapes("abc%2bdef%3d"), "abc%2Bdef%3D");
    EXPECT_EQ(UpperCaseEscapes("no escapes here"), "no escapes here");
    EXPECT_EQ(UpperCaseEscapes("%e9x%0a"), "%E9x%0A");
    EXPECT_EQ(UpperCaseEscapes("tail%a"), "tail%A") << "a cut escape at the end stays in bounds";
    EXPECT_EQ(UpperCaseEscapes(""), "");
}

}  // namespace
