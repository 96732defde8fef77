// The message box's text, the same on every system: made safe to show, its
// title, and cut into lines.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace {

constexpr size_t kMaxTextBytes = 8192;

// One code point from UTF-8 at s[i]; its length in *len, or -1 when the bytes
// there are not UTF-8 (overlong forms and surrogates included).
int32_t DecodeUtf8(const std::string& s, size_t i, size_t* len) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        *len = 1;
        return c;
    }
    int n = 0;
    int32_t cp = 0;
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return -1;
    if (i + size_t(n) >= s.size()) return -1;
    for (int k = 1; k <= n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static const int32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *len = size_t(n) + 1;
    return cp;
}

struct CodePoint {
    int32_t cp;
    size_t at, len;
};

std::vector<CodePoint> CodePoints(const std::string& s) {
    std::vector<CodePoint> out;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        int32_t cp = DecodeUtf8(s, i, &len);
        out.push_back({cp < 0 ? '?' : cp, i, len});
        i += len;
    }
    return out;
}

bool IsWide(int32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
           (cp >= 0x20000 && cp <= 0x2FFFF);
}

bool NoBreakBefore(int32_t cp) {
    static const char32_t closing[] = U"、。，．：；？！ー」』）］｝〕〉》】々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ・…‥)]},.!?:;'\"";
    for (char32_t c : closing)
        if (c && int32_t(c) == cp) return true;
    return false;
}

bool NoBreakAfter(int32_t cp) {
    static const char32_t opening[] = U"「『（［｛〔〈《【([{";
    for (char32_t c : opening)
        if (c && int32_t(c) == cp) return true;
    return false;
}

// Characters that show nothing themselves but change what the rest shows:
// DEL, the C1 controls, and the marks that reorder text (a U+202E turns the
// rest of a line around, so a message could be made to read as another).
bool IsHiddenControl(int32_t cp) {
    return cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void WrapParagraph(const std::string& text, int width, const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>* lines) {
    const std::vector<CodePoint> cps = CodePoints(text);
    const size_t n = cps.size();
    const auto byteAt = [&](size_t k) { return k < n ? cps[k].at : text.size(); };
    const auto piece = [&](size_t from, size_t to) { return text.substr(byteAt(from), byteAt(to) - byteAt(from)); };
    const auto canBreakBefore = [&](size_t k) {
        if (k == 0 || k >= n) return k >= n;
        const int32_t prev = cps[k - 1].cp, cur = cps[k].cp;
        if (cur == ' ') return false;
        if (prev == ' ') return true;
        return (IsWide(prev) || IsWide(cur)) && !NoBreakBefore(cur) && !NoBreakAfter(prev);
    };
    size_t pos = 0;
    if (n == 0) {
        lines->push_back("");
        return;
    }
    while (pos < n) {
        size_t best = 0;
        for (size_t j = pos + 1; j <= n; ++j) {
            if (!canBreakBefore(j)) continue;
            if (measure(TrimRight(piece(pos, j))) <= width) best = j;
            else break;
        }
        if (best == 0) {
            // Nothing up to the first break fits: cut the run where it must.
            best = pos + 1;
            while (best < n && measure(piece(pos, best + 1)) <= width) ++best;
        }
        lines->push_back(TrimRight(piece(pos, best)));
        pos = best;
        while (pos < n && cps[pos].cp == ' ') ++pos;
    }
}

}  // namespace

std::string CleanText(const std::string& text) {
    std::string out;
    const std::string& s = text.size() > kMaxTextBytes ? text.substr(0, kMaxTextBytes) : text;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const int32_t cp = DecodeUtf8(s, i, &len);
        if (cp < 0) out += '?';
        else if (cp == '\r') out += (i + 1 < s.size() && s[i + 1] == '\n') ? "" : "\n";
        else if ((cp < 0x20 && cp != '\n') || IsHiddenControl(cp)) out += ' ';
        else out.append(s, i, len);
        i += len;
    }
    return out;
}

std::vector<std::string> WrapText(const std::string& text, int width,
                                  const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        WrapParagraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), width, measure,
                      &lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string MessageBoxTitle(const std::string& caption) {
    std::string title = CleanText(caption);
    std::replace(title.begin(), title.end(), '\n', ' ');
    // A window with no title shows as "Unnamed Window" in taskbars.
    if (title.find_first_not_of(' ') == std::string::npos) title = "KORVAMOSS";
    return title;
}

std::vector<int32_t> Utf8CodePoints(const std::string& text) {
    std::vector<int32_t> out;
    for (const CodePoint& c : CodePoints(text)) out.push_back(c.cp);
    return out;
}
