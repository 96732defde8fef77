// Drawing the player's layer: the start banner over the hidden board, the
// cursor highlight and the end fade.
#include "core/globals.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/player.h"

void CPlayer::Draw() const {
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
        SetBlend(BlendMode::Alpha, 128);
        const int x = input.mouseX;
        const int y = input.mouseY;
        const CBlock* block = globals.block;
        if (block != nullptr && x > BOARD_LEFT && x < far && y > BOARD_TOP && y < far &&
            block->TypeAt((x - BOARD_LEFT) / CELL_PIXELS, (y - BOARD_TOP) / CELL_PIXELS) ==
                PIECE_EMPTY) {
            const int left = (x / CELL_PIXELS) * CELL_PIXELS;
            const int top = (y / CELL_PIXELS) * CELL_PIXELS;
            const Color color = lockout > 0 ? grey : MakeColor(255, 0, 0);
            DrawBox(left, top, left + CELL_PIXELS, top + CELL_PIXELS, color, true);
        }
    }
    SetBlend(BlendMode::None, 255);

    if (endCountdown > 0) {
        const int alpha = 255 - 4 * endCountdown;
        SetBlend(BlendMode::Alpha, alpha < 0 ? 0 : alpha);
        DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
        SetBlend(BlendMode::None, 255);
    }
}
