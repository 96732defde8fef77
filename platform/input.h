// The mouse, sampled once per frame before any scene runs, so every scene of a
// frame sees the same position and buttons, and a click is the frame in which
// a button went down.
#pragma once

enum MouseButton : int { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

struct InputState {
    int mouseX = 0;
    int mouseY = 0;
    unsigned char mouseDown[3] = {0, 0, 0};
    unsigned char mouseDownPrev[3] = {0, 0, 0};
};

extern InputState input;

void SampleInput();
bool MousePressed(int button);
