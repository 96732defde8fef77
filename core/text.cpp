#include "core/text.h"

#include "core/assets.h"
#include "platform/platform.h"

namespace {
// The font's 96 tiles, loaded once at start-up.
int fontTiles[96];

// The wide glyphs (kana, the marks and the kanji of the game's Japanese
// texts), data/wide.png in the order of data/wide.txt, looked up by code point.
constexpr int kWideMax = 512;
int wideTiles[kWideMax];
char32_t wideCodes[kWideMax];  // ascending
int wideCount = 0;

// The code point of one UTF-8 sequence at p (at most `left` bytes), and its
// length; 0 for a sequence that is cut short, overlong or not UTF-8.
int DecodeUtf8(const unsigned char* p, int left, char32_t& code) {
    int length = 0;
    char32_t min = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) length = 2, code = p[0] & 0x1F, min = 0x80;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF) length = 3, code = p[0] & 0x0F, min = 0x800;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4) length = 4, code = p[0] & 0x07, min = 0x10000;
    else return 0;
    if (left < length) return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

int WideTile(char32_t code) {
    int low = 0, high = wideCount - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (wideCodes[mid] == code) return mid;
        if (wideCodes[mid] < code) low = mid + 1;
        else high = mid - 1;
    }
    return -1;
}

int Length(const char* text) {
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Walks text as DrawBitmapText lays it out; draw(x, y, tile handle) for
// each glyph. Returns the widest line's width in pixels: its pen advance,
// plus the 6 pixels a narrow last glyph's cell reaches past its advance.
template <typename Draw>
float Lay(const char* text, float x, float y, Draw draw) {
    float penX = x, penY = y, widest = 0, tail = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int left = Length(text);
    while (left > 0) {
        if (*p == 10) {
            if (penX - x + tail > widest) widest = penX - x + tail;
            tail = 0;
            penX = x;
            penY += 28;
            ++p, --left;
            continue;
        }
        if (*p >= 32 && *p <= 127) {
            draw(penX, penY, fontTiles[*p - 32]);
            penX += 18;
            tail = 6;
            ++p, --left;
            continue;
        }
        char32_t code = 0;
        const int length = *p >= 128 ? DecodeUtf8(p, left, code) : 0;
        const int tile = length > 0 ? WideTile(code) : -1;
        if (tile >= 0) {
            draw(penX, penY, wideTiles[tile]);
            penX += 24;  // a whole cell: wide glyphs do not overlap
            tail = 0;
            p += length, left -= length;
            continue;
        }
        // Bytes without a glyph (controls, other characters) leave a gap each.
        penX += 18;
        tail = 6;
        ++p, --left;
    }
    return penX - x + tail > widest ? penX - x + tail : widest;
}

void LoadWideGlyphs() {
    static char list[kWideMax * 4 + 8];
    for (char& c : list) c = 0;
    if (!ReadAssetInto("data/wide.txt", list, sizeof list - 1)) return;
    const auto* p = reinterpret_cast<const unsigned char*>(list);
    int left = Length(list);
    int count = 0;
    while (left > 0 && count < kWideMax) {
        char32_t code = 0;
        const int length = DecodeUtf8(p, left, code);
        if (length == 0) break;  // the line's end (or a damaged list: keep what came before)
        if (count > 0 && code <= wideCodes[count - 1]) break;
        wideCodes[count++] = code;
        p += length, left -= length;
    }
    const int rows = (count + 15) / 16;
    if (count == 0 || LoadImageTilesAsync("data/wide.png", count, 16, rows, 24, 24, wideTiles) != 0) {
        wideCount = 0;
        return;
    }
    wideCount = count;
}
}  // namespace

void LoadFont() {
    LoadImageTilesAsync("data/ascii.png", 96, 16, 6, 24, 24, fontTiles);
    LoadWideGlyphs();
}

void DrawBitmapText(const char* text, float x, float y) {
    if (!text || !*text) return;
    Lay(text, x, y, [](float penX, float penY, int tile) { DrawImage(penX, penY, tile, true); });
}

int BitmapTextWidth(const char* text) {
    if (!text || !*text) return 0;
    return static_cast<int>(Lay(text, 0, 0, [](float, float, int) {}));
}
