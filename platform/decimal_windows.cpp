#include "platform/decimal.h"

#include <charconv>
#include <cmath>

bool ParseDecimal(std::string_view digits, double* value) {
    if (digits.empty()) return false;
    double parsed = 0.0;
    // libstdc++ refuses, as out of range, a literal that overflows or that
    // rounds to zero although it has a non-zero digit: the language's rule.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return false;
    if (!std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}
