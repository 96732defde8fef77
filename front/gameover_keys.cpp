// Keys and pad on the game-over screen: Up/Down choose REGISTER or SHARE, a
// press is a click on it, back is the right click that returns to the title.
// They wait a second first: a player still pressing at 0:00 meant the board.
#include "core/globals.h"
#include "front/gameover.h"
#include "play/game_state.h"
#include "platform/input.h"

void CGameover::ApplyKeys() {
    const int32_t game = globals.game != nullptr ? globals.game->player.gameSerial : -1;
    if (game != keysGame) {
        keysGame = game;
        keysFrames = 0;
        keyChoice = -1;
    }
    if (keysFrames < GAMEOVER_KEYS_WAIT_FRAMES) {
        ++keysFrames;
        return;
    }
    // From no button, Down reaches the first and Up the last, as in a menu.
    if (NavStep(NAV_DOWN)) keyChoice = keyChoice == 0 ? 1 : 0;
    else if (NavStep(NAV_UP)) keyChoice = keyChoice == 1 ? 0 : 1;
    if (keyChoice < -1 || keyChoice > 1) keyChoice = -1;
    if (!input.keyCursor) return;
    if (keyChoice < 0) {
        // Off both buttons, so neither is lit and a press does nothing.
        input.mouseX = -1;
        input.mouseY = -1;
        if (NavPressed(NAV_BACK)) ClickAt(-1, -1, MOUSE_RIGHT);
        return;
    }
    const ButtonRect& r = keyChoice == 0 ? REGISTER_BUTTON_RECT : SHARE_BUTTON_RECT;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    input.mouseX = x;
    input.mouseY = y;
    if (NavPressed(NAV_PRESS)) ClickAt(x, y, MOUSE_LEFT);
    if (NavPressed(NAV_BACK)) ClickAt(x, y, MOUSE_RIGHT);
}
