// The game-over scene through whole frames: fade, score, the two buttons and
// the way back to the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

constexpr int LEFT = 1, RIGHT = 2;

class GameoverScene : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        SetHttpSeam([this](const std::string& url, const HttpOptions& options) {
            requests.push_back(url);
            agents.push_back(options.agent);
            return std::string("ok");
        });
    }

    // As a finished game leaves things: the score set, the music stopped, the
    // scene switched.
    void EnterGameover(int32_t score) {
        globals.player->score = score;
        StopAllBgm();
        globals.scene = SCENE_GAMEOVER;
    }

    void StartAtGameover(int32_t score) {
        StartToTitle();
        Mouse(10, 470);
        EnterGameover(score);
    }

    std::vector<std::string> requests;
    std::vector<std::string> agents;
};

TEST_F(GameoverScene, FadesInOnTheFirstGameOverOnly) {
    StartAtGameover(1234);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x020303, 1)) << "alpha 8";
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "") << "no score during the fade";
    RunFrames(15);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x283038, 1)) << "alpha 128";
    RunFrames(15);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x4D5D6C, 1)) << "alpha 248";
    RunFrames(1);
    EXPECT_EQ(Pixel(10, 10), GAMEOVER);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "001234");

    // Back to the title, which fades in again from black with its music.
    globals.title->timer = 500;
    globals.title->page = TITLE_RULES;
    Press(10, 10, RIGHT);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    EXPECT_EQ(globals.title->timer, 0);
    EXPECT_EQ(Pixel(10, 10), 0u) << "the title's first frame is black";
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x010203, 1));

    // The second game over shows the picture at full strength at once.
    EnterGameover(7);
    RunFrames(1);
    EXPECT_EQ(Pixel(10, 10), GAMEOVER);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "000007");
}

TEST_F(GameoverScene, ScoresOfSevenDigitsAreDrawnWhole) {
    StartAtGameover(1234567);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    RunFrames(1);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 10), "1234567");
}

TEST_F(GameoverScene, RegisterSendsTheRecordAtOnceEvenDuringTheFade) {
    StartAtGameover(1234);
    globals.character = 1;
    globals.mode = 0;
    const int clicks = Plays(SE_CLICK);
    const int32_t frame = globals.frameCount;
    Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], RegisterAddress(settings.rankingServer, MakeScoreRecord("tester", 1234, frame, 1, 0)));
    const std::string prefix = settings.rankingServer + "/product/qz41/register.cgi?data=";
    EXPECT_EQ(requests[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(requests[0].size(), prefix.size() + 24);
    EXPECT_EQ(agents[0], "qz41");
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);
    EXPECT_LT(globals.gameover->timer, GAMEOVER_FADE_FRAMES);

    // Each press registers once more, with the frame count of that moment.
    RunFrames(3);
    const int32_t later = globals.frameCount;
    Press(REGISTER_BUTTON_RECT.right, REGISTER_BUTTON_RECT.bottom, LEFT);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], RegisterAddress(settings.rankingServer, MakeScoreRecord("tester", 1234, later, 1, 0)));
    EXPECT_TRUE(browserOpened.empty());
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
}

TEST_F(GameoverScene, ShareOpensAndCopiesTheAddressOnEveryPress) {
    StartAtGameover(0);
    globals.character = 1;
    globals.mode = 1;
    const int clicks = Plays(SE_CLICK);
    Press(SHARE_BUTTON_RECT.left, SHARE_BUTTON_RECT.top, LEFT);
    RunFrames(1);
    Press(SHARE_BUTTON_RECT.right, SHARE_BUTTON_RECT.bottom, LEFT);
    const std::string expected = ShareAddress(1, 1, 0, settings.rankingServer);
    ASSERT_EQ(browserOpened.size(), 2u);
    ASSERT_EQ(clipboard.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(browserOpened[k], expected);
        EXPECT_EQ(clipboard[k], expected) << "the whole address, not just the status text";
    }
    EXPECT_NE(expected.find("Respect%E3%83%A2"), std::string::npos);
    EXPECT_NE(expected.find("Pellar%E3%81%A1"), std::string::npos);
    EXPECT_NE(expected.find("%E3%81%A70%E7%82%B9"), std::string::npos);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 2);
    EXPECT_TRUE(requests.empty());
}

TEST_F(GameoverScene, ButtonsHighlightUnderTheMouseOnly) {
    StartAtGameover(5);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    Mouse(400, 200);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(400, 200), Highlighted(GAMEOVER)));
    EXPECT_EQ(Pixel(400, 240), GAMEOVER);
    Mouse(400, 224);  // between the buttons
    RunFrames(1);
    EXPECT_EQ(Pixel(400, 200), GAMEOVER);
    EXPECT_EQ(Pixel(400, 224), GAMEOVER);
    const int clicks = Plays(SE_CLICK);
    Press(400, 224, LEFT);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(browserOpened.empty());
}

}  // namespace
