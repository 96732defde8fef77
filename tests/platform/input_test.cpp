// What a frame sees of the keys and buttons when the window system's events
// come between two samples: real SDL events, pushed into the queue and taken
// in by PumpMessages as the frame loop does.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "core/globals.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

namespace {

enum class Device { Left, Right, KeyP, KeyEscape };

void Push(Device device, bool down, bool repeat = false) {
    SDL_Event e{};
    if (device == Device::Left || device == Device::Right) {
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = device == Device::Left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 100;
        e.button.y = 120;
    } else {
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = device == Device::KeyP ? SDL_SCANCODE_P : SDL_SCANCODE_ESCAPE;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

bool Held(Device device) {
    switch (device) {
    case Device::Left: return input.mouseDown[MOUSE_LEFT] != 0;
    case Device::Right: return input.mouseDown[MOUSE_RIGHT] != 0;
    case Device::KeyP: return IsKeyDown(KEY_P) != 0;
    case Device::KeyEscape: return IsKeyDown(KEY_ESCAPE) != 0;
    }
    return false;
}

class RealEvents : public ::testing::Test {
protected:
    void SetUp() override {
        harness::InjectInput(false);
        harness::SetPacing(false);
        ASSERT_EQ(PlatformInit(), 0);
        input = InputState{};
        SampleInput();
    }
    void TearDown() override {
        PlatformEnd();
        input = InputState{};
    }
    test::ScratchFolder folder;
};

// Each step: the events that arrive before a frame ('d' down, 'u' up, 'r' a
// key repeat), then what that frame must see.
struct Step {
    const char* events;
    bool held;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(RealEvents, EveryPressIsSeenByAFrame) {
    const Case cases[] = {
        {"tap inside one frame", {{"du", true}, {"", false}, {"", false}}},
        {"hold over frames", {{"d", true}, {"", true}, {"u", false}, {"", false}}},
        {"key repeats change nothing", {{"d", true}, {"r", true}, {"rr", true}, {"u", false}}},
        {"let go and pressed again inside one frame",
         {{"d", true}, {"ud", false}, {"", true}, {"u", false}}},
        {"two taps in two frames", {{"du", true}, {"du", false}, {"", true}, {"", false}}},
        {"release without a press", {{"u", false}, {"", false}}},
    };
    for (Device device : {Device::Left, Device::Right, Device::KeyP, Device::KeyEscape}) {
        for (const Case& c : cases) {
            int frame = 0;
            for (const Step& step : c.steps) {
                for (const char* e = step.events; *e; ++e) {
                    const bool isKey = device == Device::KeyP || device == Device::KeyEscape;
                    if (*e == 'r' && !isKey) continue;
                    Push(device, *e != 'u', *e == 'r');
                }
                ASSERT_EQ(PumpMessages(), 0);
                SampleInput();
                EXPECT_EQ(Held(device), step.held)
                    << c.name << ", device " << int(device) << ", frame " << frame;
                ++frame;
            }
        }
    }
}

TEST_F(RealEvents, AQuickClickIsAPressInItsFrame) {
    Push(Device::Left, true);
    Push(Device::Left, false);
    Push(Device::Right, true);
    Push(Device::Right, false);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_TRUE(MousePressed(MOUSE_LEFT));
    EXPECT_TRUE(MousePressed(MOUSE_RIGHT));
    EXPECT_EQ(input.mouseX, 100);
    EXPECT_EQ(input.mouseY, 120);
    SampleInput();
    EXPECT_FALSE(MousePressed(MOUSE_LEFT));
    EXPECT_EQ(input.mouseDown[MOUSE_LEFT], 0);
    // Released in between, so the next quick click is a press again.
    Push(Device::Left, true);
    Push(Device::Left, false);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_TRUE(MousePressed(MOUSE_LEFT));
}

// A tap that ends before the frame looks, followed by a quick move, acts
// where the button went down; later frames follow the pointer again.
TEST_F(RealEvents, AQuickTapActsWhereTheButtonWentDown) {
    Push(Device::Left, true);  // at (100, 120)
    Push(Device::Left, false);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 300;
    move.motion.y = 40;
    ASSERT_EQ(SDL_PushEvent(&move), 1);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    ASSERT_TRUE(MousePressed(MOUSE_LEFT));
    EXPECT_EQ(input.mouseX, 100);
    EXPECT_EQ(input.mouseY, 120);
    EXPECT_EQ(input.pointerX, 300) << "the pointer itself is where it went";
    SampleInput();
    EXPECT_EQ(input.mouseX, 300);
    EXPECT_EQ(input.mouseY, 40);
}

TEST_F(RealEvents, LosingTheFocusLetsGoOfTheButtons) {
    Push(Device::Left, true);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    ASSERT_TRUE(Held(Device::Left));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The focus comes back before PumpMessages looks, so it does not wait.
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_FALSE(Held(Device::Left)) << "a button let go while we could not see it";
}

// Held before the window opens: the first frame already sees it. (The real
// window system's side, reading what is held from the X server, is the
// end-to-end test test_held_at_start.py.)
class HeldAtStart : public test::GameFixture {};

TEST_F(HeldAtStart, PGivesAScreenshotOfTheFirstFrameAndAButtonIsPressed) {
    WriteDefaultConfig();
    Key(KEY_P, true);
    Mouse(300, 200, 1);
    StartGame();
    ASSERT_TRUE(RunFrames(1));
    EXPECT_EQ(globals.frameCount, 1);
    EXPECT_TRUE(folder.Exists("ss/001.png")) << "P held at start: a screenshot in frame 1";
    EXPECT_TRUE(MousePressed(MOUSE_LEFT)) << "a button held at start is pressed in frame 1";
    ASSERT_TRUE(RunFrames(5));
    EXPECT_FALSE(folder.Exists("ss/002.png")) << "held, not pressed again";
    Key(KEY_P, false);
    ASSERT_TRUE(RunFrames(1));
    Key(KEY_P, true);
    ASSERT_TRUE(RunFrames(1));
    EXPECT_TRUE(folder.Exists("ss/002.png"));
}

// A pad plugged in while the game runs is opened, its buttons count, and
// pulling it out closes it: an SDL virtual pad stands in for the device.
TEST_F(RealEvents, APadPluggedInAndOutWhileRunning) {
    ASSERT_EQ(PadCount(), 0);
    // SDL drops pad input while no window has the keyboard focus, and no
    // window ever gets it under the dummy driver.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    ASSERT_EQ(PadCount(), 1) << "opened on SDL_CONTROLLERDEVICEADDED";
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    // A, then the left stick pushed right past its dead zone.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 30000), 0);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_EQ(IsPadButtonDown(PAD_A), 1);
    EXPECT_EQ(IsPadButtonDown(PAD_RIGHT), 1);
    EXPECT_TRUE(NavPressed(NAV_PRESS));
    EXPECT_TRUE(NavPressed(NAV_RIGHT));
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 0), 0);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_EQ(IsPadButtonDown(PAD_A), 0);
    EXPECT_EQ(IsPadButtonDown(PAD_RIGHT), 0);
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    ASSERT_EQ(PumpMessages(), 0);
    SampleInput();
    EXPECT_EQ(PadCount(), 0) << "closed on SDL_CONTROLLERDEVICEREMOVED";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// Replay playback decides what is held after the frame's sample: its Escape
// must count in that same frame, and its release too.
TEST(InjectedInput, AKeySetAfterTheSampleCountsInThatFrame) {
    harness::InjectInput(true);
    SampleInput();
    harness::SetKeyNow(KEY_ESCAPE, true);
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 1);
    SampleInput();
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 1) << "still held";
    harness::SetKeyNow(KEY_ESCAPE, false);
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0);
    SampleInput();
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0);
    harness::InjectInput(false);
}

// Keys and pad click through ClickAt. Such a click must not take the real
// button's edge away: a mouse press in the very next frame is a press.
TEST(InjectedInput, AClickMadeByKeysLeavesTheNextMousePressAlone) {
    harness::InjectInput(true);
    input = InputState{};
    harness::SetMouse(50, 60);
    SampleInput();
    ClickAt(200, 210, MOUSE_LEFT);
    EXPECT_TRUE(MousePressed(MOUSE_LEFT));
    EXPECT_EQ(input.mouseX, 200);
    harness::SetMouseButtons(1);
    SampleInput();
    EXPECT_TRUE(MousePressed(MOUSE_LEFT)) << "the real press in the next frame";
    EXPECT_EQ(input.mouseX, 50);
    SampleInput();
    EXPECT_FALSE(MousePressed(MOUSE_LEFT)) << "held, not pressed again";
    // And a key click lasts its own frame only.
    harness::SetMouseButtons(0);
    SampleInput();
    ClickAt(10, 10, MOUSE_RIGHT);
    SampleInput();
    EXPECT_FALSE(MousePressed(MOUSE_RIGHT));
    harness::InjectInput(false);
    input = InputState{};
}

// The test door latches the press position as the window's events do.
TEST(InjectedInput, APressIsLatchedWhereItWentDown) {
    harness::InjectInput(true);
    input = InputState{};
    harness::SetMouse(70, 80);
    harness::SetMouseButtons(1);
    harness::SetMouseButtons(0);
    harness::SetMouse(400, 400);
    SampleInput();
    ASSERT_TRUE(MousePressed(MOUSE_LEFT));
    EXPECT_EQ(input.mouseX, 70);
    EXPECT_EQ(input.mouseY, 80);
    harness::InjectInput(false);
    input = InputState{};
}

}  // namespace
