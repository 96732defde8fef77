// Drawing the player's layer: the start banner over the hidden board, the
// special move's aim, the cursor highlight, the end fade and the word on how
// the game ended.
#include <cstdio>
#include <initializer_list>

#include "core/text.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/game_state.h"

namespace {

constexpr int BOARD_MIDDLE = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2;  // 240

// Lines centred over the board on a dark plate, so they read over any pieces.
void DrawBoardNotice(const char* first, const char* second, int y) {
    const int lines = second != nullptr ? 2 : 1;
    int longest = BitmapTextWidth(first);
    if (second != nullptr && BitmapTextWidth(second) > longest) longest = BitmapTextWidth(second);
    const int half = longest / 2 + 12;
    SetBlend(BlendMode::Alpha, 176);
    DrawBox(BOARD_MIDDLE - half, y - 8, BOARD_MIDDLE + half, y + 28 * lines + 4, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::Alpha, 255);
    const Color edge = MakeColor(200, 160, 80);
    DrawBox(BOARD_MIDDLE - half, y - 8, BOARD_MIDDLE + half, y + 28 * lines + 4, edge, false);
    SetBlend(BlendMode::None, 255);
    for (int k = 0; k < lines; ++k) {
        const char* line = k == 0 ? first : second;
        DrawBitmapText(line, static_cast<float>(BOARD_MIDDLE - BitmapTextWidth(line) / 2),
                       static_cast<float>(y + 28 * k));
    }
}

}  // namespace

void CPlayer::Draw(const GameState& game) const {
    const Color grey = MakeColor(32, 32, 32);
    const int far = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS;  // 456
    if (readyCountdown > 0) {
        DrawBox(BOARD_LEFT, BOARD_TOP, far, far, grey, true);
        double scale = 1.0;
        if (readyCountdown >= 117) {
            // Zooms in from about 4.2 while fading in.
            SetBlend(BlendMode::Alpha, 4 * (READY_FRAMES - readyCountdown));
            scale = (readyCountdown - 116) / 20.0 + 1.0;
        } else if (readyCountdown <= 32) {
            // Zooms out to about 4.1 while fading away.
            SetBlend(BlendMode::Alpha, 4 * readyCountdown);
            scale = (32 - readyCountdown) / 10.0 + 1.0;
        }
        DrawImageRotated(240.0f, 240.0f, scale, 0.0, readyImage, true, false);
    } else {
        const int x = game.input.mouseX;
        const int y = game.input.mouseY;
        const bool playing = endCountdown <= 0 && endReason == END_NONE;
        if (playing && specialReady && game.mode != MODE_RESPECT && x > BOARD_LEFT && x < far &&
            y > BOARD_TOP && y < far) {
            // Where the special move would land: a thin line round its
            // cells, at wherever the player last pointed (mouse or key
            // cursor). Only the outline, so every piece stays in view.
            const int column = PixelCell(x, BOARD_LEFT);
            const int row = PixelCell(y, BOARD_TOP);
            SetBlend(BlendMode::Alpha, SPECIAL_AIM_ALPHA);
            const Color tint = game.character == 1 ? MakeColor(210, 130, 255) : MakeColor(255, 170, 60);
            const auto inPattern = [](int dc, int dr) { return (dc < 0 ? -dc : dc) + (dr < 0 ? -dr : dr) <= 2; };
            for (const SpecialCell& at : specialPattern) {
                const int c = column + at.columnOffset;
                const int r = row + at.rowOffset;
                if (c < 0 || c >= BOARD_SIZE || r < 0 || r >= BOARD_SIZE) continue;
                const int left = BOARD_LEFT + CELL_PIXELS * c;
                const int top = BOARD_TOP + CELL_PIXELS * r;
                const int right = left + CELL_PIXELS - 1;
                const int bottom = top + CELL_PIXELS - 1;
                if (!inPattern(at.columnOffset - 1, at.rowOffset)) DrawBox(left, top, left + 1, bottom + 1, tint, true);
                if (!inPattern(at.columnOffset + 1, at.rowOffset)) DrawBox(right, top, right + 1, bottom + 1, tint, true);
                if (!inPattern(at.columnOffset, at.rowOffset - 1)) DrawBox(left, top, right + 1, top + 1, tint, true);
                if (!inPattern(at.columnOffset, at.rowOffset + 1)) DrawBox(left, bottom, right + 1, bottom + 1, tint, true);
            }
        }
        SetBlend(BlendMode::Alpha, 128);
        if (x > BOARD_LEFT && x < far && y > BOARD_TOP && y < far &&
            game.block.TypeAt(PixelCell(x, BOARD_LEFT), PixelCell(y, BOARD_TOP)) == PIECE_EMPTY) {
            const int left = (x / CELL_PIXELS) * CELL_PIXELS;
            const int top = (y / CELL_PIXELS) * CELL_PIXELS;
            const Color color = lockout > 0 ? grey : MakeColor(255, 0, 0);
            DrawBox(left, top, left + CELL_PIXELS, top + CELL_PIXELS, color, true);
        }
        if (game.input.keyCursor && endCountdown <= 0) {
            // The key cursor shows on any cell, empty or not: a bright frame
            // two pixels wide on the cell's edge.
            SetBlend(BlendMode::None, 255);
            const int left = BOARD_LEFT + CELL_PIXELS * cursorColumn;
            const int top = BOARD_TOP + CELL_PIXELS * cursorRow;
            const Color frame = MakeColor(255, 240, 64);
            DrawBox(left, top, left + CELL_PIXELS, top + CELL_PIXELS, frame, false);
            DrawBox(left + 1, top + 1, left + CELL_PIXELS - 1, top + CELL_PIXELS - 1, frame, false);
        }
    }
    SetBlend(BlendMode::None, 255);

    // The lock-out greys only the highlight: the board stays in full view,
    // and the score frame counts the seconds below it.

    if (endCountdown > 0) {
        const int alpha = 255 - 4 * endCountdown;
        SetBlend(BlendMode::Alpha, alpha < 0 ? 0 : alpha);
        DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
        SetBlend(BlendMode::None, 255);
    }

    // Over the fade, so the reason stays readable until the game-over screen.
    if (endReason == END_BOARD_CLEARED) {
        char bonus[48];
        std::snprintf(bonus, sizeof bonus, Tr("タイムボーナス +%d"), static_cast<int>(clearBonus));
        DrawBoardNotice(Tr("盤面クリア！"), bonus, BOARD_MIDDLE - 26);
    } else if (endReason == END_NO_PAIRS) {
        DrawBoardNotice(Tr("ペアがもうありません"), nullptr, BOARD_MIDDLE - 12);
    }
}
