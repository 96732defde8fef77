/*
 * Builds script values and converts them to their text and integer forms. Each factory starts from
 * a default undefined, zeroed value and sets only the type and the one field that type uses.
 * ScriptTextForm switches on the type, and ScriptToString cuts its result at the first zero byte.
 * ScriptToInt hands floats and texts to clamping helpers, so no conversion overflows.
 */
#include "script/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

ScriptValue ScriptValue::Null() {
    ScriptValue v;
    v.type = ScriptType::Null;
    return v;
}

ScriptValue ScriptValue::Bool(bool value) {
    ScriptValue v;
    v.type = ScriptType::Bool;
    v.boolean = value;
    return v;
}

ScriptValue ScriptValue::Int(int32_t value) {
    ScriptValue v;
    v.type = ScriptType::Int;
    v.integer = value;
    return v;
}

ScriptValue ScriptValue::Float(double value) {
    ScriptValue v;
    v.type = ScriptType::Float;
    v.number = value;
    return v;
}

ScriptValue ScriptValue::Text(std::string value) {
    ScriptValue v;
    v.type = ScriptType::Text;
    // The string is moved into a shared immutable string, and copies of the value share it.
    v.text = std::make_shared<const std::string>(std::move(value));
    return v;
}

std::string ScriptTextForm(const ScriptValue& value) {
    switch (value.type) {
    case ScriptType::Undefined:
        return "undefined";
    case ScriptType::Null:
        return "null";
    case ScriptType::Bool:
        return value.boolean ? "true" : "false";
    case ScriptType::Int:
        return std::to_string(value.integer);
    case ScriptType::Float: {
        char buffer[64];
        // %g keeps at most six significant digits: 0.1 prints as "0.1" and 1e20 as "1e+20". Any %g
        // result fits the 64-byte buffer.
        std::snprintf(buffer, sizeof buffer, "%g", value.number);
        return buffer;
    }
    case ScriptType::Text:
        // A Text value with no string reads as empty.
        return value.text ? *value.text : std::string();
    }
    // Reached only for a type value outside the enum.
    return std::string();
}

std::string ScriptToString(const ScriptValue& value) {
    std::string s = ScriptTextForm(value);
    size_t zero = s.find('\0');
    // Example: "ab\0cd" becomes "ab".
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

int32_t FloatToInt(double f) {
    if (std::isnan(f)) return 0;
    // 2147483648.0 is INT32_MAX plus one, so anything at or above it clamps.
    if (f >= 2147483648.0) return kIntMax;
    // Anything above -2147483649 truncates to at least INT32_MIN.
    if (f <= -2147483649.0) return kIntMin;
    // The value is in range here, so the cast truncates toward zero. Example: -2.7 gives -2.
    return static_cast<int32_t>(f);
}

int32_t TextToInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the int range, so a
    // long run of digits clamps instead of overflowing.
    int64_t magnitude = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Growth stops once the magnitude passes INT32_MAX+1, so it stays near 2.1e10 at most.
        // Example: "99999999999" stops at 9999999999, then clamps to INT32_MAX.
        if (magnitude <= int64_t{kIntMax} + 1) magnitude = magnitude * 10 + (s[i] - '0');
    }
    // Allowing INT32_MAX+1 lets "-2147483648" come out as INT32_MIN exactly.
    int64_t v = negative ? -magnitude : magnitude;
    if (v > kIntMax) return kIntMax;
    if (v < kIntMin) return kIntMin;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t ScriptToInt(const ScriptValue& value) {
    switch (value.type) {
    case ScriptType::Undefined:
    case ScriptType::Null:
        return 0;
    case ScriptType::Bool:
        return value.boolean ? 1 : 0;
    case ScriptType::Int:
        return value.integer;
    case ScriptType::Float:
        return FloatToInt(value.number);
    case ScriptType::Text:
        // A text without leading digits, such as "abc" or a lone "-", gives 0.
        return value.text ? TextToInt(*value.text) : 0;
    }
    return 0;
}
