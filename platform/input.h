// The mouse, sampled once per frame before any scene runs, so every scene of a
// frame sees the same position and buttons, and a click is the frame in which
// a button went down.
//
// Keys and the pad play through the same record: each scene keeps a key
// cursor (a cell, a menu entry, a button) and, while the keys lead, aims the
// record's position at it and turns a press of Return/Space/A into a left
// click there, X/Backspace/B into a right click. The rules never know the
// difference.
#pragma once

enum MouseButton : int { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

// What the keys and pad ask for, whichever of them did it.
enum NavKey : int {
    NAV_UP,      // Up, W, pad up (d-pad or left stick)
    NAV_DOWN,    // Down, S, pad down
    NAV_LEFT,    // Left, A, pad left
    NAV_RIGHT,   // Right, D, pad right
    NAV_PRESS,   // Return, Space, keypad Enter, pad A: a left click
    NAV_BACK,    // X, Backspace, pad B: a right click
    NAV_ESCAPE,  // Escape, pad Back
    NAV_KEYS
};

struct InputState {
    int mouseX = 0;
    int mouseY = 0;
    unsigned char mouseDown[3] = {0, 0, 0};
    unsigned char mouseDownPrev[3] = {0, 0, 0};
    // Clicks the keys or pad made this frame. Kept apart from the buttons so
    // that they never eat the real button's edge in the next frame.
    unsigned char clicked[3] = {0, 0, 0};

    // Frames each NavKey has been held, 0 while up.
    int navHeld[NAV_KEYS] = {};
    // The keys lead: a direction, press or back key was used and the mouse
    // has neither moved nor clicked since. Scenes show their key cursor.
    bool keyCursor = false;
    // Where the pointer itself is (mouseX/Y may have been aimed at a key cursor).
    int pointerX = 0;
    int pointerY = 0;
};

extern InputState input;

void SampleInput();
bool MousePressed(int button);
// The NavKey went down this frame.
bool NavPressed(int nav);
// Went down this frame, or has been held long enough to repeat (a step every
// few frames, as a held arrow moves a cursor on).
bool NavStep(int nav);
// A left (or right) click at (x, y) in this frame's record, as the mouse would
// have made it. It lasts this frame only and leaves the real buttons alone.
void ClickAt(int x, int y, int button);
