#include "core/text.h"

#include "core/assets.h"
#include "platform/platform.h"

namespace {
// The font's 96 tiles, loaded once at start-up.
int fontTiles[96];
}  // namespace

void LoadFont() { LoadImageTilesAsync("data/ascii.png", 96, 16, 6, 24, 24, fontTiles); }

void DrawBitmapText(const char* text, float x, float y) {
    if (!text || !*text) return;
    float penX = x, penY = y;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == 10) {
            penX = x;
            penY += 28;
            continue;
        }
        // Bytes without a glyph (controls, 128 and above) leave a gap.
        if (*p >= 32 && *p <= 127) DrawImage(penX, penY, fontTiles[*p - 32], true);
        penX += 18;
    }
}
