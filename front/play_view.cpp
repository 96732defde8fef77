// The play screen drawn from a game state: the board, the player's layer and
// the score frame. The pictures are this object's; the rules only say what is
// on the board and how far the game has come.
#include "front/play_view.h"

#include <cmath>
#include <cstdio>

#include "core/assets.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/game_state.h"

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



constexpr int kBoardMiddle = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2;  // 240

// Lines centred over the board on a dark plate, so they read over any pieces.
void DrawBoardNotice(const char* first, const char* second, int y) {
    const int lines = second != nullptr ? 2 : 1;
    int longest = BitmapTextWidth(first);
    if (second != nullptr && BitmapTextWidth(second) > longest) longest = BitmapTextWidth(second);
    const int half = longest / 2 + 12;
    SetBlend(BlendMode::Alpha, 176);
    DrawBox(kBoardMiddle - half, y - 8, kBoardMiddle + half, y + 28 * lines + 4, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::Alpha, 255);
    const Color edge = MakeColor(200, 160, 80);
    DrawBox(kBoardMiddle - half, y - 8, kBoardMiddle + half, y + 28 * lines + 4, edge, false);
    SetBlend(BlendMode::None, 255);
    for (int k = 0; k < lines; ++k) {
        const char* line = k == 0 ? first : second;
        DrawBitmapText(line, static_cast<float>(kBoardMiddle - BitmapTextWidth(line) / 2),
                       static_cast<float>(y + 28 * k));
    }
}

}  // namespace

PlayView::PlayView() {
    backImage = LoadImageAsync("data/back.png");
    LoadImageTilesAsync("data/obj_p.png", 4, 4, 1, CELL_PIXELS, CELL_PIXELS, wildImages);
    readyImage = LoadImageAsync("data/ready.png");
    frameImages[0] = LoadImageAsync("data/frame1.png");
    frameImages[1] = LoadImageAsync("data/frame2.png");
    LoadImageTilesAsync("data/hint.png", 2, 2, 1, HINT_W, HINT_H, hintImages);
    LoadImageTilesAsync("data/obj.png", PIECE_KINDS, PIECE_KINDS, 1, CELL_PIXELS, CELL_PIXELS,
                        pieceImages);
    LoadImageTilesAsync("data/shadow.png", PIECE_KINDS, PIECE_KINDS, 1, CELL_PIXELS, CELL_PIXELS,
                        shadowImages);
}

PlayView::~PlayView() {
    FreeImage(backImage);
    for (int k = 0; k < 4; ++k) FreeImage(wildImages[k]);
    FreeImage(readyImage);
    FreeImage(frameImages[0]);
    FreeImage(frameImages[1]);
    FreeImage(hintImages[0]);
    FreeImage(hintImages[1]);
    for (int k = 0; k < PIECE_KINDS; ++k) {
        FreeImage(pieceImages[k]);
        FreeImage(shadowImages[k]);
    }
}

void PlayView::DrawFrame(const GameState& game) const {
    const int character = game.character == 1 ? 1 : 0;
    const int mode = game.mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD;
    DrawImage(0, 0, frameImages[character], true);

    const CPlayer* player = &game.player;
    const bool playing = player->readyCountdown <= 0 && player->endCountdown <= 0 && player->endReason == END_NONE;
    if (playing && player->lockout > 0) {
        char wait[32];
        std::snprintf(wait, sizeof wait, Tr("あと%d秒"), static_cast<int>(player->LockoutSecondsLeft()));
        const int width = BitmapTextWidth(wait);
        const int left = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2 - width / 2;
        DrawBox(left - 8, LOCKOUT_NOTE_Y, left + width + 8, 480, MakeColor(12, 20, 16), true);
        DrawBox(left - 8, LOCKOUT_NOTE_Y, left + width + 8, 480, MakeColor(200, 160, 80), false);
        DrawBitmapText(wait, static_cast<float>(left), LOCKOUT_NOTE_Y);
    }
    // The special move exists only in Standard; once used, its hint fades.
    if (mode == MODE_STANDARD) {
        if (!player->specialReady) SetBlend(BlendMode::Alpha, HINT_USED_ALPHA);
        DrawImage(HINT_X, HINT_Y, hintImages[character], true);
        SetBlend(BlendMode::None, 255);
    }
    char text[16];
    // A watched game's best would be the watcher's, not the game's: the slot
    // stays empty.
    if (!player->watching) {
        std::snprintf(text, sizeof text, "%06d", static_cast<int>(player->bestScore[mode]));
        DrawBitmapText(text, 480, 140);
    }
    std::snprintf(text, sizeof text, "%06d", static_cast<int>(player->score));
    DrawBitmapText(text, 480, 192);

    const Color grey = MakeColor(32, 32, 32);
    DrawBox(480, 248, 624, 268, grey, false);
    const int bar = player->timeLeft / 32;  // 144 pixels for a full game
    // The closing seconds turn the bar red, and the seconds left sit on a
    // red plate beside the label.
    const bool closing = player->timeLeft > 0 && player->timeLeft <= LAST_SECONDS_FRAMES;
    const Color closingRed = MakeColor(200, 40, 30);
    // Moss green on the light slot: it reads at a glance beside the board.
    const Color barGreen = MakeColor(TIME_BAR_COLOUR >> 16, (TIME_BAR_COLOUR >> 8) & 0xFF, TIME_BAR_COLOUR & 0xFF);
    DrawBox(480, 248, 480 + (bar > 0 ? bar : 0), 268, closing ? closingRed : barGreen, true);
    const int seconds = static_cast<int>(player->SecondsLeft());
    std::snprintf(text, sizeof text, "%d", seconds);
    const int width = seconds >= 10 ? 42 : 24;
    const int secondsX = TIME_SECONDS_RIGHT - width;
    if (closing) DrawBox(secondsX - 3, TIME_SECONDS_Y - 1, TIME_SECONDS_RIGHT + 3, TIME_SECONDS_Y + 24, closingRed, true);
    DrawBitmapText(text, static_cast<float>(secondsX), static_cast<float>(TIME_SECONDS_Y));

    if (mode != MODE_STANDARD) return;
    static const int gaugeKinds[7] = {1, 2, 3, 4, 5, 6, 8};
    for (int i = 0; i < 7; ++i) {
        const int kind = gaugeKinds[i];
        const int y = 288 + 24 * i;
        DrawImage(480, y, shadowImages[kind], true);
        DrawImage(480, y, pieceImages[kind], true);
        DrawBox(512, y, 612, y + 20, grey, false);
        int fill = player->tally[kind] % TALLY_BONUS_STEP;
        if (fill < 0) fill = 0;
        DrawBox(512, y, 512 + 5 * fill, y + 20, grey, true);
    }
}

void PlayView::DrawBoard(const CBlock& block) const {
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
            const Cell& cell = block.CellAt(column, row);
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

void PlayView::DrawPlayer(const GameState& game) const {
    const CPlayer& player = game.player;
    const Color grey = MakeColor(32, 32, 32);
    const int far = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS;  // 456
    if (player.readyCountdown > 0) {
        DrawBox(BOARD_LEFT, BOARD_TOP, far, far, grey, true);
        double scale = 1.0;
        if (player.readyCountdown >= 117) {
            // Zooms in from about 4.2 while fading in.
            SetBlend(BlendMode::Alpha, 4 * (READY_FRAMES - player.readyCountdown));
            scale = (player.readyCountdown - 116) / 20.0 + 1.0;
        } else if (player.readyCountdown <= 32) {
            // Zooms out to about 4.1 while fading away.
            SetBlend(BlendMode::Alpha, 4 * player.readyCountdown);
            scale = (32 - player.readyCountdown) / 10.0 + 1.0;
        }
        DrawImageRotated(240.0f, 240.0f, scale, 0.0, readyImage, true, false);
    } else {
        const int x = game.input.mouseX;
        const int y = game.input.mouseY;
        const bool playing = player.endCountdown <= 0 && player.endReason == END_NONE;
        if (playing && player.specialReady && game.mode != MODE_RESPECT && x > BOARD_LEFT && x < far &&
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
            const Color color = player.lockout > 0 ? grey : MakeColor(255, 0, 0);
            DrawBox(left, top, left + CELL_PIXELS, top + CELL_PIXELS, color, true);
        }
        if (game.input.keyCursor && player.endCountdown <= 0) {
            // The key cursor shows on any cell, empty or not: a bright frame
            // two pixels wide on the cell's edge.
            SetBlend(BlendMode::None, 255);
            const int left = BOARD_LEFT + CELL_PIXELS * player.cursorColumn;
            const int top = BOARD_TOP + CELL_PIXELS * player.cursorRow;
            const Color frame = MakeColor(255, 240, 64);
            DrawBox(left, top, left + CELL_PIXELS, top + CELL_PIXELS, frame, false);
            DrawBox(left + 1, top + 1, left + CELL_PIXELS - 1, top + CELL_PIXELS - 1, frame, false);
        }
    }
    SetBlend(BlendMode::None, 255);

    // The lock-out greys only the highlight: the board stays in full view,
    // and the score frame counts the seconds below it.

    if (player.endCountdown > 0) {
        const int alpha = 255 - 4 * player.endCountdown;
        SetBlend(BlendMode::Alpha, alpha < 0 ? 0 : alpha);
        DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
        SetBlend(BlendMode::None, 255);
    }

    // Over the fade, so the reason stays readable until the game-over screen.
    if (player.endReason == END_BOARD_CLEARED) {
        char bonus[48];
        std::snprintf(bonus, sizeof bonus, Tr("タイムボーナス +%d"), static_cast<int>(player.clearBonus));
        DrawBoardNotice(Tr("盤面クリア！"), bonus, kBoardMiddle - 26);
    } else if (player.endReason == END_NO_PAIRS) {
        DrawBoardNotice(Tr("ペアがもうありません"), nullptr, kBoardMiddle - 12);
    }
}

void PlayView::Draw(const GameState& game) const {
    DrawBoard(game.block);
    DrawPlayer(game);
    DrawFrame(game);
}
