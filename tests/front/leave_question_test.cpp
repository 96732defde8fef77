// Escape in a game: a game that has scored asks first and stands still until
// answered; the answer to leave ends it as Escape always did, replay and all.
#include <gtest/gtest.h>


#include "app/game.h"
#include "core/globals.h"
#include "front/leave_question.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

class LeaveQuestionTest : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        StartToTitle();
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES);
        StartAGame();
        ASSERT_EQ(globals.scene, SCENE_PLAY);
        RunFrames(READY_FRAMES + 2);
        ASSERT_EQ(globals.player->readyCountdown, 0);
    }
    void StartAGame() {
        Press(507, 240, 1);  // START on the menu
        RunFrames(1);
        Press(START_BUTTON_RECT.left + 2, START_BUTTON_RECT.top + 2, 1);
        RunFrames(1);
        Mouse(630, 470);
    }
    void TearDown() override {
        ResetLeaveQuestion();
        FrontFixture::TearDown();
    }
    void Tap(int key) {
        harness::SetKey(key, true);
        RunFrames(1);
        harness::SetKey(key, false);
        RunFrames(1);
    }
};

TEST_F(LeaveQuestionTest, AGameThatHasScoredAsksAndStandsStill) {
    globals.player->score = 120;
    Tap(KEY_ESCAPE);
    ASSERT_EQ(globals.scene, SCENE_PLAY) << "not left at once";
    ASSERT_TRUE(leaveQuestion.open);
    const int32_t frame = globals.player->playFrame, left = globals.player->timeLeft;
    RunFrames(30);
    EXPECT_EQ(globals.player->playFrame, frame) << "the game stands still while asking";
    EXPECT_EQ(globals.player->timeLeft, left);
    // A click on the board while asking does nothing either.
    Press(BOARD_LEFT + 12, BOARD_TOP + 12, 1);
    EXPECT_EQ(globals.player->lockout, 0);

    struct Answer {
        int key;
        bool leaves;
    } stays[] = {{KEY_N, false}, {KEY_ESCAPE, false}, {KEY_X, false}, {KEY_BACKSPACE, false}};
    for (const Answer& a : stays) {
        if (!leaveQuestion.open) Tap(KEY_ESCAPE);
        ASSERT_TRUE(leaveQuestion.open) << a.key;
        Tap(a.key);
        EXPECT_FALSE(leaveQuestion.open) << a.key;
        EXPECT_EQ(globals.scene, SCENE_PLAY) << a.key;
        const int32_t before = globals.player->playFrame;
        RunFrames(3);
        EXPECT_EQ(globals.player->playFrame, before + 3) << "the game runs again after " << a.key;
    }
    for (int key : {KEY_Y, KEY_RETURN}) {
        if (globals.scene != SCENE_PLAY) {
            RunFrames(TITLE_INTRO_FRAMES);
            StartAGame();
            ASSERT_EQ(globals.scene, SCENE_PLAY);
            RunFrames(READY_FRAMES + 2);
            globals.player->score = 10;
        }
        Tap(KEY_ESCAPE);
        ASSERT_TRUE(leaveQuestion.open);
        Tap(key);
        EXPECT_FALSE(leaveQuestion.open);
        EXPECT_EQ(globals.scene, SCENE_TITLE) << key << " leaves";
        EXPECT_FALSE(folder.Exists("save.dat")) << "nothing saved, as ever";
        EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0) << "the title gets no Escape of its own";
        EXPECT_EQ(globals.title->page, TITLE_MENU);
    }
}

TEST_F(LeaveQuestionTest, AGameWithoutAScoreIsLeftAtOnce) {
    ASSERT_EQ(globals.player->score, 0);
    Tap(KEY_ESCAPE);
    EXPECT_FALSE(leaveQuestion.open);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

TEST_F(LeaveQuestionTest, ClosingTheWindowNeverAsks) {
    globals.player->score = 50;
    Tap(KEY_ESCAPE);
    ASSERT_TRUE(leaveQuestion.open);
    harness::RequestClose();
    EXPECT_FALSE(RunFrame()) << "the loop ends with the question open";
}

}  // namespace
