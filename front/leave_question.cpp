#include "front/leave_question.h"

#include "core/globals.h"
#include "core/text.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/player.h"

LeaveQuestion leaveQuestion;

namespace {

constexpr const char* kQuestion = "Leave this game? Y/N";
constexpr int kBoardMiddle = BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2;

// Only while the clock runs: the start phase and the end of a game are not
// the player's to interrupt, and a game that has not scored loses nothing.
bool WorthAsking(const CPlayer& player) {
    return player.readyCountdown <= 0 && player.endCountdown <= 0 && player.clearedHold <= 0 &&
           player.endReason == END_NONE && player.score > 0;
}

bool FreshKey(int key, bool* wasDown) {
    const bool down = IsKeyDown(key) != 0;
    const bool fresh = down && !*wasDown;
    *wasDown = down;
    return fresh;
}

// The rules and the recorder read Escape from the keyboard's state, so the
// question hides the press that opened it, and hands them one when the
// answer is to leave: the game then ends exactly as an Escape always ended
// it, and its replay says so.
void SetEscapeForThisFrame(bool down) { harness::SetKeyNow(KEY_ESCAPE, down); }

}  // namespace

void ResetLeaveQuestion() { leaveQuestion = LeaveQuestion{}; }

bool UpdateLeaveQuestion() {
    LeaveQuestion& q = leaveQuestion;
    const CPlayer* player = globals.player;
    const bool yes = FreshKey(KEY_Y, &q.yesWasDown);
    const bool no = FreshKey(KEY_N, &q.noWasDown);
    if (player == nullptr) return false;
    if (!q.open) {
        if (!(IsKeyDown(KEY_ESCAPE) && NavPressed(NAV_ESCAPE)) || !WorthAsking(*player)) return false;
        q.open = true;
        SetEscapeForThisFrame(false);
        return true;
    }
    if (NavPressed(NAV_PRESS) || yes) {
        q.open = false;
        q.leaving = true;
        SetEscapeForThisFrame(true);
        return false;
    }
    if (NavPressed(NAV_ESCAPE) || NavPressed(NAV_BACK) || no) {
        q.open = false;
        SetEscapeForThisFrame(false);
    }
    return true;
}

void FinishLeaveQuestion() {
    if (!leaveQuestion.leaving) return;
    leaveQuestion.leaving = false;
    // Not held any longer: the title must not take it for a press of its own.
    SetEscapeForThisFrame(false);
}

void DrawLeaveQuestion() {
    if (!leaveQuestion.open) return;
    const int length = 20;  // kQuestion
    const int width = 18 * (length - 1) + 24;
    const int left = kBoardMiddle - width / 2, top = kBoardMiddle - 12;
    SetBlend(BlendMode::Alpha, 200);
    DrawBox(left - 14, top - 12, left + width + 14, top + 24 + 12, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::None, 255);
    DrawBox(left - 14, top - 12, left + width + 14, top + 24 + 12, MakeColor(200, 160, 80), false);
    DrawBitmapText(kQuestion, static_cast<float>(left), static_cast<float>(top));
}
