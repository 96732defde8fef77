/*
 * Percent-encodes text byte by byte: each byte in the kept set is copied, and every other byte
 * becomes '%' and two hex digits in the chosen case.
 */
#include "net/percent.h"

namespace {

bool IsLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool Kept(unsigned char c, PercentKeep keep) {
    if (IsLetterOrDigit(c)) return true;
    return keep == PercentKeep::Unreserved && (c == '-' || c == '.' || c == '_' || c == '~');
}

}  // namespace

std::string PercentEncode(std::string_view text, PercentKeep keep, PercentHex hex) {
    const char* kHex = hex == PercentHex::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // Three output bytes per input byte is the most any byte can take, so the string never grows
    // past this reservation.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (Kept(c, keep)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
