// Keys, mouse buttons and game pads as the frames see them.
//
// Events come in whenever the window system delivers them; the game looks once
// per frame (SampleDevices). A button pressed and released between two looks
// must still count, or a touchpad tap or a quick key stroke is lost: so every
// button keeps a latch, and a press seen since the last look shows as held in
// this frame and as released in the next one.
//
// What is already held when the window opens never arrives as an event: the
// window system told the window that was active at the time. It is read from
// the physical state at start, and watched there until it is let go.
#include <SDL.h>

#include <cstring>

#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct Latch {
    bool held = false;      // as the last event left it
    bool pressed = false;   // went down since the last sample
    bool released = false;  // went up since the last sample
    bool now = false;       // what this frame sees
};

void LatchDown(Latch& l) {
    if (l.held) return;  // key repeat, or a second report of the same press
    l.held = true;
    l.pressed = true;
}

void LatchUp(Latch& l) {
    if (!l.held) return;
    l.held = false;
    l.released = true;
}

void LatchSample(Latch& l) {
    if (l.now && l.released) {
        // Held last frame and let go since: this frame shows the release. A
        // press that followed it stays latched for the next frame, so a
        // quick double tap still gives two presses.
        l.now = false;
    } else {
        l.now = l.held || l.pressed;
        l.pressed = false;
    }
    l.released = false;
}

constexpr int kKeys = 256;   // DirectInput scan codes
constexpr int kButtons = 3;  // left, right, middle
constexpr int kMaxPads = 4;

// Everything this file keeps between calls, in one place: the latches of
// keys, buttons and pads, the open pads, the keys held when the window
// opened, and what a test injected.
struct DeviceState {
    Latch keys[kKeys];
    Latch buttons[kButtons];
    Latch padButtons[PAD_BUTTONS];

    bool padsReady = false;
    SDL_GameController* pads[kMaxPads] = {};
    // The left stick's four directions as they count now (kStickOn, kStickOff).
    bool stickHeld[kMaxPads][4] = {};

    // Keys and buttons found held when the window opened, still waiting to be let
    // go. The window system sends no event for their release when the press
    // belonged to another window, so they are watched in its own state.
    bool startKeys[kKeys] = {};
    int startButtons = 0;  // bits as GetMouseButtons gives them
    bool watchingStart = false;

    // What a test put in place of the devices.
    bool injected = false;
    bool watcherEscape = false;
    int injMouseX = 0, injMouseY = 0;
    bool injPressed = false;
    int injPressX = 0, injPressY = 0;
} devices;


// The keys the game knows, by DirectInput scan code, with the SDL scan code
// events carry.
struct KeyName {
    int dik;
    SDL_Scancode sdl;
};
constexpr KeyName kKeyNames[] = {
    {1, SDL_SCANCODE_ESCAPE}, {2, SDL_SCANCODE_1}, {3, SDL_SCANCODE_2}, {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4}, {6, SDL_SCANCODE_5}, {7, SDL_SCANCODE_6}, {8, SDL_SCANCODE_7}, {9, SDL_SCANCODE_8},
    {10, SDL_SCANCODE_9}, {11, SDL_SCANCODE_0}, {14, SDL_SCANCODE_BACKSPACE}, {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W}, {18, SDL_SCANCODE_E}, {19, SDL_SCANCODE_R}, {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y}, {22, SDL_SCANCODE_U}, {23, SDL_SCANCODE_I}, {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P}, {28, SDL_SCANCODE_RETURN}, {30, SDL_SCANCODE_A}, {31, SDL_SCANCODE_S},
    {32, SDL_SCANCODE_D}, {33, SDL_SCANCODE_F}, {34, SDL_SCANCODE_G}, {35, SDL_SCANCODE_H},
    {36, SDL_SCANCODE_J}, {37, SDL_SCANCODE_K}, {38, SDL_SCANCODE_L}, {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X}, {46, SDL_SCANCODE_C}, {47, SDL_SCANCODE_V}, {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N}, {50, SDL_SCANCODE_M}, {57, SDL_SCANCODE_SPACE}, {156, SDL_SCANCODE_KP_ENTER},
    {200, SDL_SCANCODE_UP}, {203, SDL_SCANCODE_LEFT}, {205, SDL_SCANCODE_RIGHT}, {208, SDL_SCANCODE_DOWN},
};
constexpr int kKeyCount = int(sizeof kKeyNames / sizeof kKeyNames[0]);

int DikOf(SDL_Scancode sc) {
    for (const KeyName& k : kKeyNames)
        if (k.sdl == sc) return k.dik;
    return -1;
}

int MouseIndexOf(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

int PadIndexOf(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A: return PAD_A;
    case SDL_CONTROLLER_BUTTON_B: return PAD_B;
    case SDL_CONTROLLER_BUTTON_X: return PAD_X;
    case SDL_CONTROLLER_BUTTON_Y: return PAD_Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PAD_BACK;
    case SDL_CONTROLLER_BUTTON_START: return PAD_START;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PAD_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PAD_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PAD_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PAD_RIGHT;
    default: return -1;
    }
}

// ---- pads ------------------------------------------------------------------

// The left stick as four directions: past kStickOn it counts, and it keeps
// counting until it comes back under kStickOff, so a stick resting near the
// line does not flicker.
constexpr int kStickOn = 16000;
constexpr int kStickOff = 10000;

void OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* p : devices.pads)
        if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) return;
    for (int i = 0; i < kMaxPads; ++i) {
        if (devices.pads[i]) continue;
        devices.pads[i] = SDL_GameControllerOpen(deviceIndex);
        std::memset(devices.stickHeld[i], 0, sizeof devices.stickHeld[i]);
        return;
    }
}

void ClosePad(SDL_JoystickID id) {
    for (SDL_GameController*& p : devices.pads) {
        if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) {
            SDL_GameControllerClose(p);
            p = nullptr;
        }
    }
}

bool StickPast(int value, bool wasHeld) { return wasHeld ? value > kStickOff : value > kStickOn; }

// Pads are read by their state each frame (a pad held at start is simply
// held); their button events only add the presses too short to be seen so.
void SamplePads() {
    bool held[PAD_BUTTONS] = {};
    for (int i = 0; i < kMaxPads; ++i) {
        SDL_GameController* p = devices.pads[i];
        if (!p) continue;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            int index = PadIndexOf(Uint8(b));
            if (index >= 0 && SDL_GameControllerGetButton(p, SDL_GameControllerButton(b))) held[index] = true;
        }
        const int x = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY);
        const int along[4] = {-y, y, -x, x};  // up, down, left, right
        const int direction[4] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT};
        for (int d = 0; d < 4; ++d) {
            devices.stickHeld[i][d] = StickPast(along[d], devices.stickHeld[i][d]);
            if (devices.stickHeld[i][d]) held[direction[d]] = true;
        }
    }
    for (int b = 0; b < PAD_BUTTONS; ++b) {
        if (held[b]) LatchDown(devices.padButtons[b]);
        else LatchUp(devices.padButtons[b]);
    }
}

// ---- what is held at start -----------------------------------------------------


bool ReadStartKeys(bool found[kKeys]) {
    int diks[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i) diks[i] = kKeyNames[i].dik;
    return ReadHeldKeys(diks, kKeyCount, found);
}

int ReadStartButtons() {
    Uint32 state = SDL_GetGlobalMouseState(nullptr, nullptr);
    return (state & SDL_BUTTON_LMASK ? 1 : 0) | (state & SDL_BUTTON_RMASK ? 2 : 0) |
           (state & SDL_BUTTON_MMASK ? 4 : 0);
}

void WatchStart() {
    if (!devices.watchingStart) return;
    bool any = false;
    bool now[kKeys] = {};
    if (ReadStartKeys(now)) {
        for (int k = 0; k < kKeys; ++k) {
            if (!devices.startKeys[k]) continue;
            if (!now[k]) {
                devices.startKeys[k] = false;
                LatchUp(devices.keys[k]);
            }
            any = any || devices.startKeys[k];
        }
    }
    if (devices.startButtons) {
        int held = ReadStartButtons();
        for (int b = 0; b < kButtons; ++b) {
            if ((devices.startButtons >> b) & 1 && !((held >> b) & 1)) {
                devices.startButtons &= ~(1 << b);
                LatchUp(devices.buttons[b]);
            }
        }
        any = any || devices.startButtons != 0;
    }
    devices.watchingStart = any;
}

// ---- test injection -------------------------------------------------------------


void ClearLatches() {
    for (Latch& l : devices.keys) l = Latch{};
    for (Latch& l : devices.buttons) l = Latch{};
    for (Latch& l : devices.padButtons) l = Latch{};
    std::memset(devices.startKeys, 0, sizeof devices.startKeys);
    devices.startButtons = 0;
    devices.watchingStart = false;
    devices.injPressed = false;
}

}  // namespace

// ---- glue for platform/window.cpp --------------------------------------------------

void DevicesStart() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        devices.padsReady = true;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
    }
    if (devices.injected) return;
    ClearLatches();
    HeldKeysOpen();
    bool found[kKeys] = {};
    if (ReadStartKeys(found)) {
        for (int k = 0; k < kKeys; ++k) {
            if (!found[k]) continue;
            devices.startKeys[k] = true;
            LatchDown(devices.keys[k]);
            devices.watchingStart = true;
        }
    }
    devices.startButtons = ReadStartButtons();
    for (int b = 0; b < kButtons; ++b)
        if ((devices.startButtons >> b) & 1) LatchDown(devices.buttons[b]);
    if (devices.startButtons) devices.watchingStart = true;
}

void ResetDeviceState() { devices = DeviceState{}; }

void DevicesEnd() {
    for (SDL_GameController*& p : devices.pads) {
        if (p) SDL_GameControllerClose(p);
        p = nullptr;
    }
    if (devices.padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    devices.padsReady = false;
    HeldKeysClose();
    if (!devices.injected) ClearLatches();
}

void DevicesEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (devices.injected) {
            // Recorded input drives the game; the person watching can still
            // ask for the end.
            if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
                devices.watcherEscape = true;
            return;
        }
        if (e.key.repeat) return;
        int dik = DikOf(e.key.keysym.scancode);
        if (dik < 0) return;
        devices.startKeys[dik] = false;  // the window sees this key itself from now on
        if (e.type == SDL_KEYDOWN) LatchDown(devices.keys[dik]);
        else LatchUp(devices.keys[dik]);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (devices.injected) return;
        int b = MouseIndexOf(e.button.button);
        if (b < 0) return;
        devices.startButtons &= ~(1 << b);
        if (e.type == SDL_MOUSEBUTTONDOWN) LatchDown(devices.buttons[b]);
        else LatchUp(devices.buttons[b]);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        if (devices.injected) return;
        int b = PadIndexOf(e.cbutton.button);
        if (b >= 0) LatchDown(devices.padButtons[b]);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (devices.padsReady) OpenPad(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (devices.padsReady) ClosePad(e.cdevice.which);
        break;
    default:
        break;
    }
}

void DevicesReleaseMouse() {
    if (devices.injected) return;
    for (Latch& l : devices.buttons) LatchUp(l);
    devices.startButtons = 0;
}

bool InjectedMouse(int* x, int* y) {
    if (!devices.injected) return false;
    *x = devices.injMouseX;
    *y = devices.injMouseY;
    return true;
}

bool InjectedPress(bool* pressed, int* x, int* y) {
    if (!devices.injected) return false;
    *pressed = devices.injPressed;
    *x = devices.injPressX;
    *y = devices.injPressY;
    devices.injPressed = false;
    return true;
}

// ---- the frame's view --------------------------------------------------------------

void SampleDevices() {
    if (!devices.injected) {
        WatchStart();
        if (devices.padsReady) SamplePads();
    }
    for (Latch& l : devices.keys) LatchSample(l);
    for (Latch& l : devices.buttons) LatchSample(l);
    for (Latch& l : devices.padButtons) LatchSample(l);
}

bool TakeWatcherEscape() {
    const bool pressed = devices.watcherEscape;
    devices.watcherEscape = false;
    return pressed;
}

int IsKeyDown(int scanCode) {
    if (scanCode < 0 || scanCode >= kKeys) return 0;
    return devices.keys[scanCode].now ? 1 : 0;
}

int GetMouseButtons() {
    int bits = 0;
    for (int b = 0; b < kButtons; ++b)
        if (devices.buttons[b].now) bits |= 1 << b;
    return bits;
}

int IsPadButtonDown(int button) {
    if (button < 0 || button >= PAD_BUTTONS) return 0;
    return devices.padButtons[button].now ? 1 : 0;
}

int PadCount() {
    int n = 0;
    for (SDL_GameController* p : devices.pads)
        if (p) ++n;
    return n;
}

// ---- test controls ---------------------------------------------------------------------

namespace harness {

void InjectInput(bool on) {
    devices.injected = on;
    ClearLatches();
}

void SetMouse(int x, int y) {
    devices.injMouseX = x;
    devices.injMouseY = y;
}

void SetMouseButtons(int bits) {
    for (int b = 0; b < kButtons; ++b) {
        if ((bits >> b) & 1 && !devices.buttons[b].held && !devices.injPressed) {
            devices.injPressed = true;
            devices.injPressX = devices.injMouseX;
            devices.injPressY = devices.injMouseY;
        }
        if ((bits >> b) & 1) LatchDown(devices.buttons[b]);
        else LatchUp(devices.buttons[b]);
    }
}

void SetKey(int scanCode, bool down) {
    if (scanCode < 0 || scanCode >= kKeys) return;
    if (down) LatchDown(devices.keys[scanCode]);
    else LatchUp(devices.keys[scanCode]);
}

void SetKeyNow(int scanCode, bool down) {
    if (scanCode < 0 || scanCode >= kKeys) return;
    Latch& l = devices.keys[scanCode];
    l = Latch{};
    l.held = l.now = down;
}

void SetPadButton(int button, bool down) {
    if (button < 0 || button >= PAD_BUTTONS) return;
    if (down) LatchDown(devices.padButtons[button]);
    else LatchUp(devices.padButtons[button]);
}

}  // namespace harness
