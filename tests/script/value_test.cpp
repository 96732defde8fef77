// The two conversions the game reads configuration values through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/value.h"
#include "script/xtal.h"

namespace {

// One row of the conversion table: the value, its expected text form and its expected integer
// form, with a label for failure messages.
struct ConversionCase {
    const char* label;
    ScriptValue value;
    std::string text;
    int integer;
};

TEST(ScriptConversions, TextAndIntegerForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit in int. Floats
    // print with six significant digits, so 1234567.0 becomes "1.23457e+06" while its integer
    // stays 1234567; floats truncate toward zero and clamp to the int range, infinities included.
    // Text converts through a leading number after blanks and an optional sign, clamps when too
    // large, and gives 0 when no digits follow.
    const ConversionCase cases[] = {
        {"null", ScriptValue::Null(), "null", 0},
        {"undefined", ScriptValue::Undefined(), "undefined", 0},
        {"true", ScriptValue::Bool(true), "true", 1},
        {"false", ScriptValue::Bool(false), "false", 0},
        {"int", ScriptValue::Int(123), "123", 123},
        {"negative int", ScriptValue::Int(-2147483647 - 1), "-2147483648", -2147483647 - 1},
        {"float truncates", ScriptValue::Float(50.9), "50.9", 50},
        {"negative float truncates toward zero", ScriptValue::Float(-50.9), "-50.9", -50},
        {"%g rounds to six digits", ScriptValue::Float(1234567.0), "1.23457e+06", 1234567},
        {"%g small", ScriptValue::Float(0.0001), "0.0001", 0},
        {"whole float", ScriptValue::Float(100.0), "100", 100},
        {"just below the int range's top", ScriptValue::Float(2147483647.9), "2.14748e+09", 2147483647},
        {"just inside the int range's bottom", ScriptValue::Float(-2147483648.9), "-2.14748e+09",
         -2147483647 - 1},
        {"huge clamps up", ScriptValue::Float(1e20), "1e+20", 2147483647},
        {"huge negative clamps down", ScriptValue::Float(-1e20), "-1e+20", -2147483647 - 1},
        {"infinity", ScriptValue::Float(inf), "inf", 2147483647},
        {"negative infinity", ScriptValue::Float(-inf), "-inf", -2147483647 - 1},
        {"text", ScriptValue::Text("abc"), "abc", 0},
        {"text stops at a zero byte", ScriptValue::Text(std::string("ab\0cd", 5)), "ab", 0},
        {"text with a leading number", ScriptValue::Text("42abc"), "42abc", 42},
        {"text with blanks and sign", ScriptValue::Text("  -17"), "  -17", -17},
        {"text beyond the int range", ScriptValue::Text("99999999999999999999"), "99999999999999999999",
         2147483647},
        {"text below the int range", ScriptValue::Text("-99999999999999999999"), "-99999999999999999999",
         -2147483647 - 1},
        {"sign alone", ScriptValue::Text("-"), "-", 0},
        {"empty text", ScriptValue::Text(""), "", 0},
    };
    // Every row is checked through the free functions and again through CAny, so both paths must
    // agree.
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(ScriptToString(c.value), c.text) << c.label;
        EXPECT_EQ(ScriptToInt(c.value), c.integer) << c.label;
        // CAny gives the game exactly these forms.
        const CAny any(c.value);
        EXPECT_EQ(any.ToString(), c.text) << c.label;
        EXPECT_EQ(any.ToInt(), c.integer) << c.label;
    }
}

// NaN is kept out of the table because it has its own integer rule: it becomes 0 rather than being
// clamped.
TEST(ScriptConversions, NotANumberIsZero) {
    const ScriptValue nan = ScriptValue::Float(std::nan(""));
    EXPECT_EQ(ScriptToInt(nan), 0);
    // Only "nan" is looked for, since the C library may print it with a sign or in other case
    // forms.
    EXPECT_NE(ScriptToString(nan).find("nan"), std::string::npos);
}

// ScriptTextForm, unlike ScriptToString, keeps everything after a zero byte; for a float it gives
// the same short form, "2.5".
TEST(ScriptConversions, ConcatenationKeepsZeroBytes) {
    EXPECT_EQ(ScriptTextForm(ScriptValue::Text(std::string("ab\0cd", 5))), std::string("ab\0cd", 5));
    EXPECT_EQ(ScriptTextForm(ScriptValue::Float(2.5)), "2.5");
}

}  // namespace
