#include "platform/input.h"

#include "platform/platform.h"

InputState input;

void SampleInput() {
    for (int i = 0; i < 3; ++i) input.mouseDownPrev[i] = input.mouseDown[i];
    SampleDevices();
    int buttons = GetMouseButtons();
    for (int i = 0; i < 3; ++i) input.mouseDown[i] = (buttons >> i) & 1;
    GetMousePosition(&input.mouseX, &input.mouseY);
}

bool MousePressed(int button) {
    if (button < 0 || button > 2) return false;
    return input.mouseDown[button] == 1 && input.mouseDownPrev[button] == 0;
}
