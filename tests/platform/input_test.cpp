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

}  // namespace
