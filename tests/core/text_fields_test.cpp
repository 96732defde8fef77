// Cutting answers into fields and reading their numbers, as the ranking lists
// and the token answer both do.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/text_fields.h"

namespace {

// Every separator cuts, including one at the start or end and two side by side, so in each case
// here n separators give n + 1 pieces; any character of the separators string cuts, and an empty
// set gives back the whole text.
TEST(SplitText, KeepsEveryPieceIncludingEmptyOnes) {
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", "\n", {""}},
        {"abc", "\n", {"abc"}},
        {"a\nb", "\n", {"a", "b"}},
        {"a\n", "\n", {"a", ""}},
        {"\n", "\n", {"", ""}},
        {"a&&b&", "&", {"a", "", "b", ""}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.separators), c.pieces) << "text \"" << c.text << "\"";
    }
}

// DecimalValue follows atoi: leading whitespace, one optional sign, then digits up to the first
// non-digit, and 0 if no digit follows the sign. Values past int32 clamp to INT32_MAX or INT32_MIN
// instead of wrapping, while leading zeros never count toward overflow, as the last case shows.
TEST(DecimalValue, ReadsLikeAtoiAndClampsOutOfRange) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"1234", 1234},         {"  42", 42},          {"\t\n\v\f\r7", 7},
        {"-15", -15},           {"+8", 8},             {"12abc", 12},
        {"0\r", 0},             {"1\r", 1},            {"", 0},
        {"abc", 0},             {"-", 0},              {"+-3", 0},
        {"- 3", 0},             {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999999999999999", INT32_MIN},
        {"000000000000000000000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalValue(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

}  // namespace
