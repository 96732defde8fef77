// Values of the configuration language: what a name can be bound to, and the
// two conversions the game reads them through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class ScriptType : uint8_t { Undefined, Null, Bool, Int, Float, Text };

// A value is immutable once made. Texts are shared rather than copied, so
// binding one long text to many names costs nothing extra.
struct ScriptValue {
    ScriptType type = ScriptType::Undefined;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0.0;
    std::shared_ptr<const std::string> text;

    static ScriptValue Undefined() { return ScriptValue{}; }
    static ScriptValue Null();
    static ScriptValue Bool(bool value);
    static ScriptValue Int(int32_t value);
    static ScriptValue Float(double value);
    static ScriptValue Text(std::string value);

    bool IsNumber() const { return type == ScriptType::Int || type == ScriptType::Float; }
};

// The text form of a value: null -> "null", undefined -> "undefined", booleans
// as "true"/"false", integers in decimal, floats as printf's "%g", texts as
// they are up to their first zero byte.
std::string ScriptToString(const ScriptValue& value);

// The same text form, but a text keeps every byte (zero bytes included). This
// is what concatenation joins.
std::string ScriptTextForm(const ScriptValue& value);

// The integer form: null, undefined and false -> 0, true -> 1, integers as
// they are, floats truncated toward zero and clamped to the int range (NaN
// -> 0), texts by their leading decimal number (optional blanks and sign),
// clamped, 0 when there is none.
int32_t ScriptToInt(const ScriptValue& value);
