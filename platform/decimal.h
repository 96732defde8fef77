// Decimal literals of the config language to double.
//
// The interpreter's rule: a literal is correctly rounded, and one whose value
// would be infinite, or would round to zero although it has a non-zero digit,
// is out of range. That is what std::from_chars gives for floating point; this
// function gives the same on every standard library, including those that
// have no floating-point from_chars (the browser build's): where the C
// library's strtod_l is correctly rounded it reads the digits; on Windows,
// whose C runtime promises no such thing, libstdc++'s from_chars does.
#pragma once

#include <string_view>

// digits: [0-9]+ ( '.' [0-9]+ )? ( [eE] [+-]? [0-9]+ )?, already checked by
// the lexer. False (and *value untouched) when out of range.
bool ParseDecimal(std::string_view digits, double* value);
