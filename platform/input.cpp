/*
 * Samples the mouse and the navigation keys once per frame into the shared `input` record, which
 * every query below reads. SampleInput must run before MousePressed, NavPressed or NavStep in a
 * frame: it shifts last frame's buttons into mouseDownPrev, clears the clicks ClickAt made, reads
 * the devices and counts how many frames each NavKey has been held. ClickAt writes a click into
 * that same record, and the next SampleInput wipes it. keyCursor turns on with a fresh key press
 * and off when the pointer moves or a button goes down.
 */
#include "platform/input.h"

#include "platform/platform.h"

InputState input;

namespace {

// A held direction steps once, then again after a pause, then steadily.
constexpr int kRepeatDelay = 16;
constexpr int kRepeatEvery = 4;
// Counting stops here, so the int never overflows, and NavStep goes quiet: (2^20 + 1 - 16) % 4 is
// 1, never 0.
constexpr int kHeldCap = (1 << 20) + 1;  // held for hours: stays put, repeats no more

bool NavDown(int nav) {
    switch (nav) {
    case NAV_UP: return IsKeyDown(KEY_UP) || IsKeyDown(KEY_W) || IsPadButtonDown(PAD_UP);
    case NAV_DOWN: return IsKeyDown(KEY_DOWN) || IsKeyDown(KEY_S) || IsPadButtonDown(PAD_DOWN);
    case NAV_LEFT: return IsKeyDown(KEY_LEFT) || IsKeyDown(KEY_A) || IsPadButtonDown(PAD_LEFT);
    case NAV_RIGHT: return IsKeyDown(KEY_RIGHT) || IsKeyDown(KEY_D) || IsPadButtonDown(PAD_RIGHT);
    case NAV_PRESS:
        return IsKeyDown(KEY_RETURN) || IsKeyDown(KEY_SPACE) || IsKeyDown(KEY_NUMPAD_ENTER) ||
               IsPadButtonDown(PAD_A);
    case NAV_BACK: return IsKeyDown(KEY_X) || IsKeyDown(KEY_BACKSPACE) || IsPadButtonDown(PAD_B);
    case NAV_ESCAPE: return IsKeyDown(KEY_ESCAPE) || IsPadButtonDown(PAD_BACK);
    default: return false;
    }
}

}  // namespace

void SampleInput() {
    for (int i = 0; i < 3; ++i) {
        input.mouseDownPrev[i] = input.mouseDown[i];
        input.clicked[i] = 0;
    }
    SampleDevices();
    int buttons = GetMouseButtons();
    for (int i = 0; i < 3; ++i) input.mouseDown[i] = (buttons >> i) & 1;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    const bool moved = x != input.pointerX || y != input.pointerY;
    input.pointerX = input.mouseX = x;
    input.pointerY = input.mouseY = y;
    // A tap shorter than a frame acts where the button went down, not where
    // the pointer has wandered to by the time the frame looks.
    int pressX = 0, pressY = 0;
    // MousePressed reads the buttons just sampled and the clicks just cleared, so this is true
    // only for a real button edge this frame.
    const bool pressedNow = MousePressed(MOUSE_LEFT) || MousePressed(MOUSE_RIGHT) || MousePressed(MOUSE_MIDDLE);
    // TakePressPosition is called before pressedNow is tested, so it runs every frame whether or
    // not a button went down.
    if (TakePressPosition(&pressX, &pressY) && pressedNow) {
        input.mouseX = pressX;
        input.mouseY = pressY;
    }

    bool keyUsed = false;
    for (int nav = 0; nav < NAV_KEYS; ++nav) {
        int& held = input.navHeld[nav];
        // While down, held goes 1, 2, 3 and so on; any frame up resets it to 0, so a press is the
        // frame it reaches 1.
        held = NavDown(nav) ? (held < kHeldCap ? held + 1 : held) : 0;
        // Escape does not hand the lead to the keys.
        if (held == 1 && nav != NAV_ESCAPE) keyUsed = true;
    }
    // When a key press and a mouse move come in the same frame, the keys win.
    if (keyUsed) input.keyCursor = true;
    else if (moved || pressedNow) input.keyCursor = false;
}

bool MousePressed(int button) {
    if (button < 0 || button > 2) return false;
    // A click from ClickAt counts as a press without touching mouseDown, so the real button's next
    // edge is still seen.
    return (input.mouseDown[button] == 1 && input.mouseDownPrev[button] == 0) || input.clicked[button] != 0;
}

bool NavPressed(int nav) { return nav >= 0 && nav < NAV_KEYS && input.navHeld[nav] == 1; }

bool NavStep(int nav) {
    if (nav < 0 || nav >= NAV_KEYS) return false;
    const int held = input.navHeld[nav];
    // With a delay of 16 and a step every 4, a held key steps at frames 1, 20, 24, 28 and so on;
    // frames 2 to 19 give nothing.
    return held == 1 || (held > kRepeatDelay && (held - kRepeatDelay) % kRepeatEvery == 0);
}

// pointerX/Y stay where the real pointer is, so the next frame's moved test is not fooled by the
// aimed position.
void ClickAt(int x, int y, int button) {
    if (button < 0 || button > 2) return;
    input.mouseX = x;
    input.mouseY = y;
    input.clicked[button] = 1;
}
