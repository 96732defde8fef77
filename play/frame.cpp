// The score frame: picture by character, best score and score, the time bar
// and (Standard only) one gauge per plain kind.
#include "play/frame.h"

#include <cstdio>

#include "core/assets.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/game_state.h"

CFrame::CFrame() {
    frameImages[0] = LoadImageAsync("data/frame1.png");
    frameImages[1] = LoadImageAsync("data/frame2.png");
    LoadImageTilesAsync("data/hint.png", 2, 2, 1, HINT_W, HINT_H, hintImages);
    LoadImageTilesAsync("data/obj.png", PIECE_KINDS, PIECE_KINDS, 1, CELL_PIXELS, CELL_PIXELS,
                        pieceImages);
    LoadImageTilesAsync("data/shadow.png", PIECE_KINDS, PIECE_KINDS, 1, CELL_PIXELS, CELL_PIXELS,
                        shadowImages);
}

CFrame::~CFrame() {
    FreeImage(frameImages[0]);
    FreeImage(frameImages[1]);
    FreeImage(hintImages[0]);
    FreeImage(hintImages[1]);
    for (int k = 0; k < PIECE_KINDS; ++k) {
        FreeImage(pieceImages[k]);
        FreeImage(shadowImages[k]);
    }
}

void CFrame::Draw(const GameState& game) const {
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
