#include "core/player_name.h"

#include <gtest/gtest.h>

#include <string>

// The one rule every reader of a name applies: 1 to 8 ASCII letters or digits.
TEST(PlayerName, OneToEightAsciiLettersOrDigits) {
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"a", true},          {"Zz09", true},       {"abcdefgh", true},   {"", false},
        {"abcdefghi", false}, {"ab cd", false},     {"ab_c", false},      {"ab-c", false},
        {"na\xC3\xAF", false}, {std::string("ab\0c", 4), false},         {"\xEF\xBD\x81", false},
        {"{}", false},        {"@", false},         {"[`", false},        {"/:", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlayerName(c.name), c.ok) << '"' << c.name << '"';
}
