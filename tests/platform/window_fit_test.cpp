// The window's size on a new display, fullscreen letterboxing, and the mouse
// mapping back to the 640x480 screen through both.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/video_internal.h"
#include "platform/window_fit.h"
#include "tests/support/harness.h"

namespace {

// The cases expect the largest whole scale s at which 640*s + frameW fits the usable width and
// 480*s + frameH the usable height, never above 4 and never below 1. For example, 1920x1048 with a
// 2x37 frame: scale 2 needs 1282x997, which fits; scale 3 needs 1922 wide, which does not.
TEST(WindowFit, StartingScaleIsTheLargestThatFitsWithTheFrame) {
    struct Case {
        int usableW, usableH, frameW, frameH, scale;
    } cases[] = {
        {1920, 1080, 0, 0, 2},     // a bare 1080p screen
        {1920, 1048, 2, 37, 2},    // with a panel and a title bar: 960 + 37 fits 1048
        {1920, 1000, 2, 41, 1},    // 960 + 41 does not fit 1000
        {1280, 960, 0, 0, 2},      // exactly
        {1280, 960, 0, 1, 1},      // a frame one pixel high spoils it
        {1279, 1080, 0, 0, 1},     // too narrow
        {2560, 1600, 0, 40, 3},    {3840, 2160, 0, 40, 4},
        {7680, 4320, 0, 0, 4},     // never beyond the largest scale
        {800, 600, 0, 0, 1},       {600, 400, 0, 0, 1},  // too small even for 1: still 1
        {0, 0, 0, 0, 1},           {-5, 1080, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit::LargestFittingScale(c.usableW, c.usableH, c.frameW, c.frameH, 640, 480), c.scale)
            << c.usableW << "x" << c.usableH << " frame " << c.frameW << "x" << c.frameH;
}

// StartScale treats an asked scale of zero or less as "not asked" and returns the fitting one;
// otherwise it returns the smaller of the two.
TEST(WindowFit, AskedScaleIsCutToWhatFits) {
    struct Case {
        int asked, fitting, scale;
    } cases[] = {
        {0, 2, 2}, {-1, 3, 3},            // not asked: the largest that fits
        {1, 2, 1}, {2, 2, 2},             // asked and fits
        {4, 2, 2}, {3, 1, 1}, {9, 4, 4},  // too large for the display, or at all
    };
    for (const Case& c : cases) EXPECT_EQ(fit::StartScale(c.asked, c.fitting), c.scale) << c.asked << " " << c.fitting;
}

// Fit takes the largest whole scale at which 640x480 fits the output, at least 1, and centres it.
// For 1920x1080: scale 2 gives 1280x960, so x = (1920 - 1280) / 2 = 320 and y = (1080 - 960) / 2 =
// 60. An output smaller than the picture gets negative offsets, showing its middle.
TEST(WindowFit, PictureIsCentredAtTheLargestWholeScale) {
    struct Case {
        int w, h, scale, x, y;
    } cases[] = {
        {640, 480, 1, 0, 0},     {1280, 960, 2, 0, 0},     {1920, 1080, 2, 320, 60},
        {2560, 1440, 3, 320, 0}, {3840, 2160, 4, 640, 120},  {1024, 768, 1, 192, 144},
        {1920, 1200, 2, 320, 120}, {320, 240, 1, -160, -120},  // smaller than the picture: its middle
    };
    for (const Case& c : cases) {
        const fit::View v = fit::Fit(c.w, c.h, 640, 480);
        EXPECT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(v.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.y) << c.w << "x" << c.h;
    }
}

// ToScreen is (v - offset) / scale rounded down, not towards zero: -1 and -2 at scale 2 give -1,
// and -3 gives -2, so a pointer left of the picture never reads as column 0. 1600 at offset 320
// and scale 2 gives 640, one past the last column.
TEST(WindowFit, OutputPixelsMapToScreenPixels) {
    struct Case {
        int v, offset, scale, screen;
    } cases[] = {
        {0, 0, 1, 0},     {639, 0, 1, 639},  {-1, 0, 1, -1},   {101, 0, 2, 50},  {-1, 0, 2, -1},
        {-2, 0, 2, -1},   {-3, 0, 2, -2},    {319, 320, 2, -1}, {320, 320, 2, 0}, {1599, 320, 2, 639},
        {1600, 320, 2, 640}, {60 + 3 * 479 + 2, 60, 3, 479},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit::ToScreen(c.v, c.offset, c.scale), c.screen) << c.v << " " << c.offset << " " << c.scale;
}

// Events go through SDL's own queue and PumpMessages, so each check sees the game's state after
// exactly that event.
class Fullscreen : public test::GameFixture {
protected:
    static void Push(const SDL_Event& e) {
        // SDL_PushEvent takes a non-const pointer, so a local copy is pushed and callers can hand
        // over temporaries.
        SDL_Event copy = e;
        SDL_PushEvent(&copy);
        PumpMessages();
    }
    static SDL_Event KeyDown(SDL_Keycode key, Uint16 mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        // Both the keycode and its scancode are filled in, as a real key event carries both.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static bool IsFullscreen() {
        // The whole flag is compared because SDL_WINDOW_FULLSCREEN_DESKTOP includes the
        // SDL_WINDOW_FULLSCREEN bit; a nonzero test alone would also accept exclusive fullscreen.
        return (SDL_GetWindowFlags(video::window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // The pixel the player sees at (x, y) of the window after a present.
    static uint32_t Shown(int x, int y) {
        // Reads from the window itself rather than the back buffer, then sets the back buffer as
        // the target again so later drawing goes where the game expects; the mask drops alpha.
        SDL_SetRenderTarget(video::renderer, nullptr);
        uint32_t pixel = 0;
        const SDL_Rect at{x, y, 1, 1};
        SDL_RenderReadPixels(video::renderer, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        SDL_SetRenderTarget(video::renderer, video::backBuffer);
        return pixel & 0xFFFFFF;
    }
};

TEST_F(Fullscreen, F11AndAltReturnToggleALetterboxedPictureAndTheMouseFollows) {
    harness::InjectInput(false);
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    int w = 0, h = 0;
    SDL_GetWindowSize(video::window, &w, &h);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    // With no frame size given, the window is expected to be sized from the display's usable
    // bounds alone.
    const int autoScale = fit::LargestFittingScale(usable.w, usable.h, 0, 0, 640, 480);
    EXPECT_EQ(w, 640 * autoScale) << "no WindowScale: the display's size chooses";
    EXPECT_EQ(h, 480 * autoScale);

    Push(KeyDown(SDLK_F11, KMOD_NONE));
    ASSERT_TRUE(IsFullscreen());
    int outW = 0, outH = 0;
    SDL_GetWindowSize(video::window, &outW, &outH);
    const fit::View v = fit::Fit(outW, outH, 640, 480);
    // Without bars there would be nothing to check, so the test stops if the output happens to be
    // exactly 4:3 at a whole scale.
    ASSERT_TRUE(v.x > 0 || v.y > 0) << "the dummy display is not 4:3 at a whole scale; nothing to letterbox";

    // The whole screen is drawn white so the picture's pixels read white and any bar reads black.
    DrawBox(0, 0, 640, 480, MakeColor(255, 255, 255), true);
    harness::SetPacing(false);
    PresentFrame();
    EXPECT_EQ(Shown(v.x, v.y), 0xFFFFFFu) << "the picture's first pixel";
    EXPECT_EQ(Shown(v.x + 640 * v.scale - 1, v.y + 480 * v.scale - 1), 0xFFFFFFu) << "its last";
    if (v.x > 0) {
        EXPECT_EQ(Shown(v.x - 1, v.y), 0u) << "a bar left of it";
    }
    if (v.y > 0) {
        EXPECT_EQ(Shown(v.x, v.y - 1), 0u) << "a bar above it";
    }

    // Window positions at the picture's corners, inside it and just outside it, with the screen
    // coordinates ToScreen gives them: -1 before the first pixel and 640 or 480 past the last.
    struct Case {
        int wx, wy, x, y;
    } cases[] = {
        {v.x, v.y, 0, 0},
        {v.x + 101 * v.scale, v.y + 50 * v.scale, 101, 50},
        {v.x - 1, v.y - 1, -1, -1},
        {v.x + 640 * v.scale - 1, v.y + 480 * v.scale - 1, 639, 479},
        {v.x + 640 * v.scale, v.y + 480 * v.scale, 640, 480},
    };
    for (const Case& c : cases) {
        Push(Motion(c.wx, c.wy));
        int x = 0, y = 0;
        GetMousePosition(&x, &y);
        EXPECT_EQ(x, c.x) << "window " << c.wx;
        EXPECT_EQ(y, c.y) << "window " << c.wy;
    }

    // A repeated Alt+Return, as a key held down sends, must leave the mode alone.
    SDL_Event held = KeyDown(SDLK_RETURN, KMOD_LALT);
    held.key.repeat = 1;
    Push(held);
    EXPECT_TRUE(IsFullscreen()) << "a key held down must not toggle again and again";
    Push(KeyDown(SDLK_RETURN, KMOD_NONE));
    EXPECT_TRUE(IsFullscreen()) << "Return alone is the game's";
    Push(KeyDown(SDLK_RETURN, KMOD_LALT));
    EXPECT_FALSE(IsFullscreen());
    // Back in a window, the size returns to the automatic scale and the mouse maps with no offset:
    // 101*autoScale gives 101.
    SDL_GetWindowSize(video::window, &w, &h);
    EXPECT_EQ(w, 640 * autoScale);
    Push(Motion(101 * autoScale, 50 * autoScale));
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 50);
    harness::InjectInput(true);
}

}  // namespace
