// Base64, one codec for every use, with the alphabet and the padding as
// parameters: the standard form ("+/" and "=" padding) signs the Twitter
// requests; the URL-safe form ("-_", no padding) carries the score record,
// tickets and player keys in a URL. Header-only, so the server takes it as it
// is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Base64Style {
    char digits[65];  // the 64 digits in value order
    bool padded;      // the text is filled out to whole groups of four with '='
};

inline constexpr Base64Style BASE64_STANDARD{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true};
inline constexpr Base64Style BASE64_URL{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false};

// The value of digit c in style, or -1 when c is none of its digits.
inline int Base64DigitValue(const Base64Style& style, unsigned char c) {
    for (int v = 0; v < 64; ++v) {
        if (static_cast<unsigned char>(style.digits[v]) == c) return v;
    }
    return -1;
}

inline std::string Base64Encode(const void* data, size_t size, const Base64Style& style) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; ++i) {
        bits = (bits << 8 | bytes[i]) & 0xFFFFu;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += style.digits[(bits >> held) & 63];
        }
    }
    if (held > 0) text += style.digits[(bits << (6 - held)) & 63];
    if (style.padded) {
        while (text.size() % 4 != 0) text += '=';
    }
    return text;
}

// Decodes text into out (at most capacity bytes); size is how many it holds.
// False for a character outside the style, a length no whole bytes give,
// padding where the style has none (or missing where it has), or leftover
// bits that are not zero (two texts would otherwise mean one string). out may
// be partly written when false.
inline bool Base64Decode(std::string_view text, uint8_t* out, size_t capacity, size_t& size,
                         const Base64Style& style) {
    if (style.padded) {
        if (text.size() % 4 != 0) return false;
        for (int pad = 0; pad < 2 && !text.empty() && text.back() == '='; ++pad) text.remove_suffix(1);
    }
    // A length of 1 mod 4 cannot come from whole bytes.
    if (text.size() % 4 == 1) return false;
    size = 0;
    uint32_t bits = 0;
    int held = 0;
    for (unsigned char c : text) {
        const int v = Base64DigitValue(style, c);
        if (v < 0) return false;
        bits = (bits << 6 | uint32_t(v)) & 0xFFFFu;
        held += 6;
        if (held >= 8) {
            held -= 8;
            if (size == capacity) return false;
            out[size++] = static_cast<uint8_t>(bits >> held);
        }
    }
    return (bits & ((1u << held) - 1u)) == 0;
}

// The URL-safe form, strict: one text per byte string.
inline std::string Base64UrlEncode(const void* data, size_t size) { return Base64Encode(data, size, BASE64_URL); }
inline bool Base64UrlDecode(std::string_view text, uint8_t* out, size_t capacity, size_t& size) {
    return Base64Decode(text, out, capacity, size, BASE64_URL);
}
