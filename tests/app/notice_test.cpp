// What the player is told on screen about files: a screenshot saved (and its
// name), or not saved; the notice is over the screen, not in the picture.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include "core/globals.h"
#include "core/notice.h"
#include "front/title.h"
#include "platform/platform.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

class Notices : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
    }
    void PressP() {
        Key(KEY_P, true);
        RunFrames(1);
        Key(KEY_P, false);
        RunFrames(1);
    }
    std::string Shown(int line = 0) { return ReadText(NOTICE_X, NOTICE_BOTTOM_Y - 28 * line, 24); }
};

TEST_F(Notices, AScreenshotIsConfirmedByNameAndTheNoticeLeavesThePictureAlone) {
    StartToTitle();
    Mouse(10, 200);
    RunFrames(TITLE_INTRO_FRAMES);
    EXPECT_EQ(Shown(), "");
    PressP();
    ASSERT_TRUE(folder.Exists("ss/001.png"));
    EXPECT_EQ(Shown(), "ss/001.png saved");
    PressP();
    EXPECT_EQ(Shown(), "ss/002.png saved") << "the newest at the bottom";
    EXPECT_EQ(Shown(1), "ss/001.png saved");

    // The second picture was taken while the first notice was up: it shows
    // the title, not the notice.
    SDL_Surface* shot = IMG_Load((folder.path() / "ss/002.png").c_str());
    ASSERT_NE(shot, nullptr);
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(shot);
    ASSERT_NE(rgb, nullptr);
    const auto* pixels = static_cast<const uint32_t*>(rgb->pixels);
    const uint32_t under = pixels[(NOTICE_BOTTOM_Y + 12) * (rgb->pitch / 4) + NOTICE_X + 12] & 0xFFFFFF;
    SDL_FreeSurface(rgb);
    EXPECT_EQ(under, TITLE);

    RunFrames(NOTICE_FRAMES);
    EXPECT_EQ(Shown(), "") << "gone after its time";
    EXPECT_EQ(Shown(1), "");
}

TEST_F(Notices, AScreenshotThatCannotBeWrittenIsSaidToBeLost) {
    StartToTitle();
    Mouse(10, 200);
    RunFrames(TITLE_INTRO_FRAMES);
    folder.Write("ss", "a file where the folder should be");
    PressP();
    EXPECT_EQ(Shown(), "Screenshot not saved");
}

}  // namespace
