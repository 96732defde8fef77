// Keys and pad on the game-over screen: Up/Down choose REGISTER or SHARE, a
// press is a click on it, back is the right click that returns to the title.
#include "front/gameover.h"
#include "platform/input.h"

void CGameover::ApplyKeys() {
    if (NavStep(NAV_UP) || NavStep(NAV_DOWN)) keyChoice = keyChoice == 0 ? 1 : 0;
    if (keyChoice != 0 && keyChoice != 1) keyChoice = 0;
    if (!input.keyCursor) return;
    const ButtonRect& r = keyChoice == 0 ? REGISTER_BUTTON_RECT : SHARE_BUTTON_RECT;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    input.mouseX = x;
    input.mouseY = y;
    if (NavPressed(NAV_PRESS)) ClickAt(x, y, MOUSE_LEFT);
    if (NavPressed(NAV_BACK)) ClickAt(x, y, MOUSE_RIGHT);
}
