#include "core/text_fields.h"

#include <climits>

std::vector<std::string> SplitText(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    do {
        size_t p = separators.empty() ? std::string_view::npos
                                      : text.find_first_of(separators, start);
        if (p == std::string_view::npos) p = text.size();
        pieces.emplace_back(text.substr(start, p - start));
        start = p + 1;
    } while (start <= text.size());
    return pieces;
}

int32_t DecimalValue(std::string_view text) {
    size_t i = 0;
    // The C locale's white space, as atoi skips it.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude and stop growing it once it is past the range:
    // a server that sends forty digits gets the nearest representable score.
    int64_t magnitude = 0;
    const int64_t limit = static_cast<int64_t>(INT32_MAX) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (negative) {
        if (magnitude > limit) magnitude = limit;
        return static_cast<int32_t>(-magnitude);
    }
    if (magnitude > INT32_MAX) magnitude = INT32_MAX;
    return static_cast<int32_t>(magnitude);
}
