#include "front/leave_question.h"

#include "core/text.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/board.h"
#include "play/game_state.h"

namespace {

constexpr int kBoardMiddle = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2;

// Only while the clock runs: the start phase and the end of a game are not
// the player's to interrupt, and a game that has not scored loses nothing.
bool WorthAsking(const CPlayer& player) {
    return player.readyCountdown <= 0 && player.endCountdown <= 0 && player.clearedHold <= 0 &&
           player.endReason == END_NONE && player.score > 0;
}

// Y and N have no navigation meaning of their own, so their presses are
// told from the held state here.
bool FreshKey(int key, bool* wasDown) {
    const bool down = IsKeyDown(key) != 0;
    const bool fresh = down && !*wasDown;
    *wasDown = down;
    return fresh;
}

}  // namespace

bool LeaveQuestion::Update(GameState& game) {
    PlayInput& in = game.input;
    const bool yes = FreshKey(KEY_Y, &yesWasDown_);
    const bool no = FreshKey(KEY_N, &noWasDown_);
    if (!open_) {
        if (swallowEscape_) {
            swallowEscape_ = in.escapeDown;
            in.escapeDown = false;
            return false;
        }
        if (!in.escapeDown || !WorthAsking(game.player)) return false;
        open_ = true;
        in.escapeDown = false;
        return true;
    }
    // Nothing of a frame that answers reaches the board but the leaving.
    in.escapeDown = in.leftPressed = in.rightPressed = false;
    if (NavPressed(NAV_PRESS) || yes) {
        open_ = false;
        in.escapeDown = true;
        return false;
    }
    if (NavPressed(NAV_ESCAPE) || NavPressed(NAV_BACK) || no) {
        open_ = false;
        swallowEscape_ = true;
    }
    return true;
}

void LeaveQuestion::Draw() const {
    if (!open_) return;
    const char* question = Tr("このゲームをやめますか？ Y/N");
    const int width = BitmapTextWidth(question);
    const int left = kBoardMiddle - width / 2, top = kBoardMiddle - 12;
    SetBlend(BlendMode::Alpha, 200);
    DrawBox(left - 14, top - 12, left + width + 14, top + 24 + 12, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::None, 255);
    DrawBox(left - 14, top - 12, left + width + 14, top + 24 + 12, MakeColor(200, 160, 80), false);
    DrawBitmapText(question, static_cast<float>(left), static_cast<float>(top));
}
