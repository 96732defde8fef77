// Drawing the board: background, grid, pieces, removal pops and the wild
// piece's glow.
#include <cmath>

#include "platform/platform.h"
#include "play/board.h"

namespace {

// Scale of a pop by step: 1 + 0.4 x (1 + 1/2 + ... + 1/k), to three decimals.
const double growth[REMOVAL_FRAMES] = {1.0,   1.4,   1.6,   1.733, 1.833, 1.913, 1.98,  2.037,
                                       2.087, 2.132, 2.172, 2.208, 2.241, 2.272, 2.3,   2.327};

bool IsTile(int type) { return type >= 0 && type < PIECE_KINDS; }

// Glow level of a wild piece: sin(age x 5 degrees) x 127 + 128, one cycle
// every 72 frames. The angle is taken within one cycle first so single
// precision stays exact however long the board has been ticking.
int WildGlow(int32_t age) {
    int32_t phase = age % 72;
    if (phase < 0) phase += 72;
    const float radians = static_cast<float>(phase) * 5.0f * (3.14159265358979f / 180.0f);
    return static_cast<int>(std::sin(radians) * 127.0f + 128.0f);
}

}  // namespace

void CBlock::Draw() const {
    DrawImage(BOARD_LEFT, BOARD_TOP, backImage, false);

    const int far = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS;  // 456
    const Color black = MakeColor(0, 0, 0);
    SetBlend(BlendMode::Alpha, 128);
    for (int x = BOARD_LEFT + CELL_PIXELS; x < far; x += CELL_PIXELS) {
        DrawLine(x, BOARD_TOP, x, far, black, 1);
    }
    for (int y = BOARD_TOP + CELL_PIXELS; y < far; y += CELL_PIXELS) {
        DrawLine(BOARD_LEFT, y, far, y, black, 1);
    }
    SetBlend(BlendMode::None, 255);

    // Storage order: later columns are drawn over earlier ones, which lets a
    // swelling pop spill over its left and upper neighbours only.
    for (int column = 0; column < BOARD_SIZE; ++column) {
        for (int row = 0; row < BOARD_SIZE; ++row) {
            const Cell& cell = CellAt(column, row);
            const int px = BOARD_LEFT + CELL_PIXELS * column;
            const int py = BOARD_TOP + CELL_PIXELS * row;
            if (cell.countdown >= 1 && cell.countdown <= REMOVAL_FRAMES) {
                if (!IsTile(cell.removedType)) continue;
                const int image = cell.removedType == PIECE_WILD ? wildImages[1]
                                                                 : pieceImages[cell.removedType];
                const double scale = cell.removedType == PIECE_HAZARD
                                         ? cell.countdown / 16.0
                                         : growth[REMOVAL_FRAMES - cell.countdown];
                SetBlend(BlendMode::Alpha, 16 * cell.countdown > 255 ? 255 : 16 * cell.countdown);
                DrawImageRotated(px + 12.0f, py + 12.0f, scale, 0.0, image, true, false);
                SetBlend(BlendMode::None, 255);
            } else if (cell.type == PIECE_WILD) {
                const int h = WildGlow(cell.age);
                DrawBox(px + 4, py + 8, px + 20, py + 21, MakeColor(h, h, 0), true);
                int frame = (cell.age / 15) % 4;
                if (frame < 0) frame += 4;
                DrawImage(px, py, wildImages[frame], true);
            } else if (IsTile(cell.type)) {
                DrawImage(px, py, shadowImages[cell.type], true);
                DrawImage(px, py, pieceImages[cell.type], true);
            }
        }
    }
    SetBlend(BlendMode::None, 255);
}
