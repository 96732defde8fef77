// The config language's decimal literals read the same wherever the game is
// built: the parser that stands in for floating-point std::from_chars (which
// some standard libraries lack) must agree with it, value and verdict, to the
// last bit.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/decimal.h"

namespace {

struct Verdict {
    bool ok;
    uint64_t bits;
};

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

Verdict Reference(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    const bool ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
    return {ok, ok ? Bits(v) : 0};
}

Verdict Ours(const std::string& s) {
    double v = -7.0;
    const bool ok = ParseDecimal(s, &v);
    if (!ok) {
        EXPECT_EQ(v, -7.0) << s << ": a refused literal leaves the value alone";
    }
    return {ok, ok ? Bits(v) : 0};
}

TEST(Decimal, EdgesOfRangeAndRoundingAgreeWithFromChars) {
    const char* cases[] = {
        "0.0", "0e999999", "00000.000e-5", "0.1", "1.5", "2.5e1", "3E+2", "1e-5",
        // halfway cases and long mantissas: correct rounding
        "9007199254740993.0", "9007199254740993.0000000000000000001", "123456789012345678901234567890e-10",
        "0.30000000000000001665334536937734810635447502136230468750",
        // the top of the range and just past it
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309",
        // subnormals are values; below the smallest one is out of range
        "2.2250738585072011e-308", "1e-310", "4.9e-324", "2.5e-324", "2.4703282292062328e-324",
        "2.4e-324", "1e-400",
    };
    for (const char* text : cases) {
        const Verdict want = Reference(text), got = Ours(text);
        EXPECT_EQ(got.ok, want.ok) << text;
        EXPECT_EQ(got.bits, want.bits) << text;
    }
}

TEST(Decimal, RandomLiteralsAgreeWithFromChars) {
    std::mt19937 rng(7321u);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char('0' + rng() % 10);
        return s;
    };
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string s = digits(1 + int(rng() % 20));
        if (rng() % 2) {
            // Appended in two steps: GCC 12 warns (wrongly) of an overlap in "." + string.
            s += '.';
            s += digits(1 + int(rng() % 25));
        }
        if (rng() % 2) {
            s += (rng() % 2) ? "e" : "E";
            if (rng() % 3 == 0) s += (rng() % 2) ? "+" : "-";
            s += std::to_string(rng() % 360);
        }
        const Verdict want = Reference(s), got = Ours(s);
        ASSERT_EQ(got.ok, want.ok) << s;
        ASSERT_EQ(got.bits, want.bits) << s;
        refused += want.ok ? 0 : 1;
    }
    EXPECT_GT(refused, 0) << "the sample reaches past the range";
}

}  // namespace
