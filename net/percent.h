// Percent-encoding for the pieces of the signed access-token request.
#pragma once

#include <string>
#include <string_view>

// Letters, digits and "-", ".", "_", "~" stay as they are; every other byte
// becomes "%" and two lower-case hex digits (a space is "%20", never "+").
std::string PercentEncode(std::string_view text);

// The same text with the two characters after every "%" in upper case. The
// address and the signature of the request are carried this way; the signing
// key keeps the lower-case form.
std::string UpperCaseEscapes(std::string text);
