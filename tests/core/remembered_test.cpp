// What is kept between runs besides the scores: the window's placement and
// the last choices. An edited or damaged file must never stop the game.
#include <gtest/gtest.h>

#include "core/remembered.h"

namespace {

TEST(Remembered, ReadsBackWhatWasWritten) {
    Remembered r;
    r.hasWindow = true;
    r.windowX = -1200;  // a display left of the main one
    r.windowY = 60;
    r.windowWidth = 1280;
    r.windowHeight = 960;
    r.frameLeft = 1;  // the window manager's frame round it
    r.frameTop = 20;
    r.frameRight = 1;
    r.frameBottom = 5;
    r.character = 1;
    r.mode = 1;
    const std::string text = EncodeRemembered(r);
    EXPECT_EQ(text, "window -1200 60 1280 960\nframe 1 20 1 5\ncharacter 1\nmode 1\n");
    const Remembered back = DecodeRemembered(text);
    EXPECT_TRUE(back.hasWindow);
    EXPECT_EQ(EncodeRemembered(back), text);
    EXPECT_EQ(EncodeRemembered(Remembered{}), "character 0\nmode 0\n") << "no window seen, none kept";
}

TEST(Remembered, BadLinesKeepTheirDefaults) {
    struct Case {
        const char* text;
        bool hasWindow;
        int character, mode;
    } cases[] = {
        {"", false, 0, 0},
        {"character 1\nmode 1", false, 1, 1},
        {"character 2\nmode -1\n", false, 0, 0},
        {"character one\nmode 1 1\n", false, 0, 0},
        {"window 10 20 640\n", false, 0, 0},                // too few numbers
        {"window 10 20 640 480 9\n", false, 0, 0},          // too many
        {"window 10 20 0 480\n", false, 0, 0},              // no size
        {"window 10 20 640 99999999999\n", false, 0, 0},    // beyond reason
        {"window a b c d\n", false, 0, 0},
        {"window 10 20 640 480\r\ncharacter 1\r\n", true, 1, 0},  // written by an editor elsewhere
        {"junk\nwindow 10 20 640 480\ncharacter 1\n", true, 1, 0},
    };
    for (const Case& c : cases) {
        const Remembered r = DecodeRemembered(c.text);
        EXPECT_EQ(r.hasWindow, c.hasWindow) << c.text;
        EXPECT_EQ(r.character, c.character) << c.text;
        EXPECT_EQ(r.mode, c.mode) << c.text;
    }
}

TEST(Remembered, AFrameIsReadOnlyWhole) {
    struct Case {
        const char* text;
        int left, top, right, bottom;
    } cases[] = {
        {"window 10 20 640 480\n", 0, 0, 0, 0},  // kept before frames were: none
        {"window 10 20 640 480\nframe 1 20 1 5\n", 1, 20, 1, 5},
        {"frame 4 30 4 4\nwindow 10 20 640 480\n", 4, 30, 4, 4},
        {"window 10 20 640 480\nframe -1 20 1 5\n", 0, 0, 0, 0},
        {"window 10 20 640 480\nframe 1 20 1\n", 0, 0, 0, 0},
        {"window 10 20 640 480\nframe 1 20 1 5 5\n", 0, 0, 0, 0},
        {"window 10 20 640 480\nframe 1 99999 1 5\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Remembered r = DecodeRemembered(c.text);
        EXPECT_TRUE(r.hasWindow) << c.text;
        EXPECT_EQ(r.frameLeft, c.left) << c.text;
        EXPECT_EQ(r.frameTop, c.top) << c.text;
        EXPECT_EQ(r.frameRight, c.right) << c.text;
        EXPECT_EQ(r.frameBottom, c.bottom) << c.text;
    }
}

}  // namespace
