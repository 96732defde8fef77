// Percent-encoding, the one encoder for both protocols the game speaks: OAuth
// (RFC 3986's unreserved marks stay) and the share page's status text (only
// letters and digits stay).
#pragma once

#include <string>
#include <string_view>

enum class PercentKeep {
    Unreserved,        // letters, digits and "-", ".", "_", "~" (OAuth, RFC 5849)
    LettersAndDigits,  // letters and digits only (the share page's status text)
};
enum class PercentHex { Lower, Upper };

// The bytes of text outside the kept set become "%" and two hex digits (a
// space is "%20", never "+").
std::string PercentEncode(std::string_view text, PercentKeep keep = PercentKeep::Unreserved,
                          PercentHex hex = PercentHex::Lower);
