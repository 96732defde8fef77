// Reading the fields of a text answer: the ranking lists and the Twitter
// token answer are both cut at separator bytes and read as decimals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cuts text at every byte equal to any byte of separators. Empty pieces are
// kept: n separators give n + 1 pieces, "" gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separators);

// Decimal value as atoi reads it (leading white space, optional sign, digits
// up to the first non-digit, 0 without digits), except that a value outside
// the int32 range is clamped to it instead of being undefined.
int32_t DecimalValue(std::string_view text);
