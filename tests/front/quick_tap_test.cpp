// Clicks and key strokes shorter than a frame, as a touchpad tap or a quick
// finger gives them, reach the scenes of the real game: the events go into
// SDL's queue and through the frame loop's own PumpMessages.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/globals.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

class QuickTaps : public FrontFixture {
protected:
    // The title's menu with the intro over, then the window system's own
    // input from here on.
    void ToMenuWithRealEvents() {
        StartToTitle();
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES);
        harness::InjectInput(false);
    }
    void TapButton(Uint8 button, int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
    }
    void TapKey(SDL_Scancode key) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = key;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
    }
};

TEST_F(QuickTaps, AClickInsideOneFrameChoosesAndGoesBack) {
    ToMenuWithRealEvents();
    const ButtonRect story = MenuEntryRect(1);
    TapButton(SDL_BUTTON_LEFT, (story.left + story.right) / 2, (story.top + story.bottom) / 2);
    RunFrames(2);  // the frame loop takes the events in at the end of a frame
    EXPECT_EQ(globals.title->page, TITLE_STORY);
    TapButton(SDL_BUTTON_RIGHT, 10, 470);
    RunFrames(2);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
}

TEST_F(QuickTaps, AQuickStrokeOfPSavesOneScreenshot) {
    ToMenuWithRealEvents();
    TapKey(SDL_SCANCODE_P);
    RunFrames(3);
    EXPECT_TRUE(folder.Exists("ss/001.png"));
    EXPECT_FALSE(folder.Exists("ss/002.png"));
    TapKey(SDL_SCANCODE_P);
    RunFrames(3);
    EXPECT_TRUE(folder.Exists("ss/002.png"));
}

}  // namespace
