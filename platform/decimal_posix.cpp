#include "platform/decimal.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <string>

namespace {

// strtod reads the decimal point of the current locale; the language's point
// is always '.', whatever locale the player runs under.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// A non-zero digit before the exponent: the literal does not mean zero.
bool MeansNonZero(std::string_view digits) {
    for (char ch : digits) {
        if (ch == 'e' || ch == 'E') break;
        if (ch >= '1' && ch <= '9') return true;
    }
    return false;
}

}  // namespace

bool ParseDecimal(std::string_view digits, double* value) {
    if (digits.empty()) return false;
    const std::string text(digits);
    char* end = nullptr;
    // Correctly rounded in both C libraries this file is built with (glibc,
    // and the browser build's musl); errno is not looked at, since they
    // disagree on whether a subnormal result sets it.
    const double parsed = strtod_l(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size()) return false;
    if (!std::isfinite(parsed)) return false;
    if (parsed == 0.0 && MeansNonZero(digits)) return false;
    *value = parsed;
    return true;
}
