// Keys and pad on the play screen: the devices read into the player's key
// rule (a cell cursor the arrows, WASD, the d-pad or the left stick move),
// and its answer put into the devices' record as the frame's pointer.
#include "front/player_keys.h"

#include "platform/input.h"
#include "play/player.h"

void ApplyPlayKeys(CPlayer& player) {
    PlayKeys keys;
    keys.left = NavStep(NAV_LEFT);
    keys.right = NavStep(NAV_RIGHT);
    keys.up = NavStep(NAV_UP);
    keys.down = NavStep(NAV_DOWN);
    keys.press = NavPressed(NAV_PRESS);
    keys.back = NavPressed(NAV_BACK);
    keys.keysLead = input.keyCursor;
    const KeyAim aim = player.ApplyKeys(keys);
    if (aim.mouseLeads) input.keyCursor = false;
    if (!aim.aimed) {
        if (aim.rightClick) ClickAt(input.pointerX, input.pointerY, MOUSE_RIGHT);
        return;
    }
    input.mouseX = aim.x;
    input.mouseY = aim.y;
    if (aim.leftClick) ClickAt(aim.x, aim.y, MOUSE_LEFT);
    if (aim.rightClick) ClickAt(aim.x, aim.y, MOUSE_RIGHT);
}
