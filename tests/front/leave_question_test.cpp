// Escape in a game: a game that has scored asks first and stands still until
// answered; the answer to leave ends it as Escape always did, replay and all.
#include <gtest/gtest.h>

#include <string>

#include "app/game.h"
#include "core/globals.h"
#include "front/leave_question.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "play/game_state.h"
#include "play/player.h"
#include "play/replay.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

class LeaveQuestionTest : public FrontFixture {
protected:
    EnglishTexts english;  // the question is read back from the screen
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        StartToTitle();
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES);
        StartAGame();
    }
    void StartAGame() {
        Press(507, 240, 1);  // START on the menu
        RunFrames(1);
        Press(START_BUTTON_RECT.left + 2, START_BUTTON_RECT.top + 2, 1);
        RunFrames(1);
        Mouse(630, 470);
        ASSERT_EQ(globals.scene, SCENE_PLAY);
        RunFrames(READY_FRAMES + 2);
        ASSERT_EQ(player().readyCountdown, 0);
    }
    // Down for a frame, then up for one.
    void Tap(int key) {
        harness::SetKey(key, true);
        RunFrames(1);
        harness::SetKey(key, false);
        RunFrames(1);
    }
    CPlayer& player() { return globals.game->player; }
    bool Asking() { return PlayLeaveQuestion().Open(); }
    // Frames of play the rules ran over the next `frames` frames.
    int32_t PlayFramesOver(int frames) {
        const int32_t before = player().playFrame;
        RunFrames(frames);
        return player().playFrame - before;
    }
};

TEST_F(LeaveQuestionTest, AGameThatHasScoredAsksAndStandsStill) {
    player().score = 120;
    Tap(KEY_ESCAPE);
    ASSERT_EQ(globals.scene, SCENE_PLAY) << "not left at once";
    ASSERT_TRUE(Asking());
    const int32_t left = player().timeLeft;
    EXPECT_EQ(PlayFramesOver(30), 0) << "the game stands still while asking";
    EXPECT_EQ(player().timeLeft, left);
    // The question is on the screen, over the board.
    EXPECT_EQ(ReadText(BOARD_LEFT + BOARD_SIZE * CELL_PIXELS / 2 - (18 * 19 + 24) / 2,
                       BOARD_TOP + BOARD_SIZE * CELL_PIXELS / 2 - 12, 20),
              "Leave this game? Y/N");
    // A click on the board while asking does nothing either.
    Press(BOARD_LEFT + 12, BOARD_TOP + 12, 1);
    EXPECT_EQ(player().lockout, 0);
    EXPECT_EQ(player().score, 120);

    for (int key : {KEY_N, KEY_ESCAPE, KEY_X, KEY_BACKSPACE}) {
        if (!Asking()) Tap(KEY_ESCAPE);
        ASSERT_TRUE(Asking()) << key;
        Tap(key);
        EXPECT_FALSE(Asking()) << key;
        EXPECT_EQ(globals.scene, SCENE_PLAY) << key;
        EXPECT_EQ(PlayFramesOver(3), 3) << "the game runs again after " << key;
    }
}

TEST_F(LeaveQuestionTest, YesReturnAndSpaceLeaveWithNothingSavedAndNothingLeftForTheTitle) {
    for (int key : {KEY_Y, KEY_RETURN, KEY_SPACE}) {
        if (globals.scene != SCENE_PLAY) {
            RunFrames(TITLE_INTRO_FRAMES);
            StartAGame();
        }
        player().score = 10;
        Tap(KEY_ESCAPE);
        ASSERT_TRUE(Asking()) << key;
        Tap(key);
        EXPECT_FALSE(Asking()) << key;
        EXPECT_EQ(globals.scene, SCENE_TITLE) << key << " leaves";
        EXPECT_FALSE(folder.Exists("save.dat")) << "nothing saved, as ever";
        RunFrames(2);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        EXPECT_EQ(globals.title->page, TITLE_MENU) << "the title took no press of its own from " << key;
    }
}

TEST_F(LeaveQuestionTest, AnEscapeStillHeldAfterStayingDoesNotLeave) {
    player().score = 30;
    Tap(KEY_ESCAPE);
    ASSERT_TRUE(Asking());
    // Escape again to stay, and held on well after the question closed.
    harness::SetKey(KEY_ESCAPE, true);
    RunFrames(1);
    EXPECT_FALSE(Asking());
    EXPECT_GT(PlayFramesOver(20), 0);
    EXPECT_EQ(globals.scene, SCENE_PLAY) << "the held Escape is the answer, not a new one";
    EXPECT_FALSE(Asking());
    harness::SetKey(KEY_ESCAPE, false);
    RunFrames(1);
    // A fresh one asks again.
    Tap(KEY_ESCAPE);
    EXPECT_TRUE(Asking());
    EXPECT_EQ(globals.scene, SCENE_PLAY);
}

TEST_F(LeaveQuestionTest, TheGameLeftThroughTheQuestionIsKeptAsOneLeftWithEscape) {
    player().score = 40;
    RunFrames(50);
    Tap(KEY_ESCAPE);
    ASSERT_TRUE(Asking());
    const int32_t askedAt = player().playFrame;
    RunFrames(40);
    Tap(KEY_Y);
    ASSERT_EQ(globals.scene, SCENE_TITLE);
    const std::string bytes = folder.Read("replays/game-000001.kvr");
    ASSERT_FALSE(bytes.empty()) << "the game was kept";
    Replay replay;
    ASSERT_EQ(DecodeReplay(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), replay),
              ReplayError::None);
    EXPECT_EQ(replay.ending, REPLAY_ABANDONED);
    ASSERT_FALSE(replay.events.empty());
    EXPECT_EQ(replay.events.back().kind, REPLAY_ESCAPE);
    // The frames spent asking are no frames of the game: it ends where it stood.
    EXPECT_EQ(replay.events.back().frame, askedAt);
    EXPECT_EQ(replay.playFrames, askedAt + 1);
}

TEST_F(LeaveQuestionTest, ThePadAsksWithBackAndAnswersWithBOrA) {
    const auto tapPad = [this](int button) {
        harness::SetPadButton(button, true);
        RunFrames(1);
        harness::SetPadButton(button, false);
        RunFrames(1);
    };
    player().score = 20;
    tapPad(PAD_BACK);
    ASSERT_TRUE(Asking()) << "Back in a game asks, as Escape does";
    tapPad(PAD_B);
    EXPECT_FALSE(Asking());
    EXPECT_EQ(globals.scene, SCENE_PLAY) << "B stays";
    tapPad(PAD_BACK);
    ASSERT_TRUE(Asking());
    tapPad(PAD_A);
    EXPECT_EQ(globals.scene, SCENE_TITLE) << "A leaves";
}

TEST_F(LeaveQuestionTest, AGameWithoutAScoreIsLeftAtOnce) {
    ASSERT_EQ(player().score, 0);
    Tap(KEY_ESCAPE);
    EXPECT_FALSE(Asking());
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

TEST_F(LeaveQuestionTest, ClosingTheWindowNeverAsks) {
    player().score = 50;
    Tap(KEY_ESCAPE);
    ASSERT_TRUE(Asking());
    harness::RequestClose();
    EXPECT_FALSE(RunFrame()) << "the loop ends with the question open";
}

}  // namespace
