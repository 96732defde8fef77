// Keys and pad on the play screen: a cell cursor that the arrows, WASD, the
// d-pad or the left stick move, and presses that become clicks on its cell.
#include "platform/input.h"
#include "play/player.h"

namespace {

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void CPlayer::ApplyKeys() {
    bool moved = false;
    if (NavStep(NAV_LEFT)) --cursorColumn, moved = true;
    if (NavStep(NAV_RIGHT)) ++cursorColumn, moved = true;
    if (NavStep(NAV_UP)) --cursorRow, moved = true;
    if (NavStep(NAV_DOWN)) ++cursorRow, moved = true;
    cursorColumn = Clamp(cursorColumn, 0, BOARD_SIZE - 1);
    cursorRow = Clamp(cursorRow, 0, BOARD_SIZE - 1);
    // The sampling drops the key lead when the mouse moves or clicks; a
    // direction or a left-click key takes it back. X, Backspace or B alone
    // point nowhere: they fire where the player last aimed.
    if (!input.keyCursor) aimByKeys = false;
    else if (moved || NavPressed(NAV_PRESS)) aimByKeys = true;
    if (!aimByKeys) {
        if (NavPressed(NAV_BACK)) {
            // The mouse leads: the special move goes under the pointer, and
            // the key frame stays hidden.
            input.keyCursor = false;
            ClickAt(input.pointerX, input.pointerY, MOUSE_RIGHT);
        }
        return;
    }
    // The point a re-play aims at for this cell: what a mouse click on it
    // would give.
    const int x = CellPixel(cursorColumn, BOARD_LEFT);
    const int y = CellPixel(cursorRow, BOARD_TOP);
    input.mouseX = x;
    input.mouseY = y;
    if (NavPressed(NAV_PRESS)) ClickAt(x, y, MOUSE_LEFT);
    if (NavPressed(NAV_BACK)) ClickAt(x, y, MOUSE_RIGHT);
}
