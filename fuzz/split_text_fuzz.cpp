// SplitText on arbitrary text and separators: the pieces must put the text
// back together exactly and never contain a separator.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte: how many of the following bytes are separators (at most 4).
    const size_t separatorCount = std::min<size_t>(data[0] % 5, size - 1);
    const std::string_view separators(reinterpret_cast<const char*>(data + 1), separatorCount);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + separatorCount),
                                size - 1 - separatorCount);

    const auto pieces = SplitText(text, separators);
    if (pieces.empty()) std::abort();

    size_t cuts = 0;
    for (char c : text) cuts += separators.find(c) != std::string_view::npos;
    if (pieces.size() != cuts + 1) std::abort();

    // Joining the pieces with the bytes that were cut gives the text back.
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.find_first_of(separators) != std::string::npos) std::abort();
        if (text.substr(at, piece.size()) != piece) std::abort();
        at += piece.size();
        if (i + 1 < pieces.size()) {
            if (at >= text.size() || separators.find(text[at]) == std::string_view::npos) std::abort();
            ++at;
        }
    }
    if (at != text.size()) std::abort();
    return 0;
}
