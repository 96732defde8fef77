// Keys and pad on the play screen: a cell cursor that the arrows, WASD, the
// d-pad or the left stick move, and presses that become clicks on its cell.
#include "platform/input.h"
#include "play/player.h"

namespace {

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void CPlayer::ApplyKeys() {
    if (NavStep(NAV_LEFT)) --cursorColumn;
    if (NavStep(NAV_RIGHT)) ++cursorColumn;
    if (NavStep(NAV_UP)) --cursorRow;
    if (NavStep(NAV_DOWN)) ++cursorRow;
    cursorColumn = Clamp(cursorColumn, 0, BOARD_SIZE - 1);
    cursorRow = Clamp(cursorRow, 0, BOARD_SIZE - 1);
    if (!input.keyCursor) return;
    // The point a re-play aims at for this cell: what a mouse click on it
    // would give.
    const int x = CellPixel(cursorColumn, BOARD_LEFT);
    const int y = CellPixel(cursorRow, BOARD_TOP);
    input.mouseX = x;
    input.mouseY = y;
    if (NavPressed(NAV_PRESS)) ClickAt(x, y, MOUSE_LEFT);
    if (NavPressed(NAV_BACK)) ClickAt(x, y, MOUSE_RIGHT);
}
