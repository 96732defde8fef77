// Whole runs of the game, headless: loading, title, start, a game played to
// its end, game over and back to the title, once in each mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/sound_tables.h"
#include "core/local_scores.h"
#include "core/savedata.h"
#include "core/settings.h"
#include "core/ticket.h"
#include "front/daily_deal.h"
#include "front/gameover.h"
#include "front/title.h"
#include "front/watch_lists.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/board.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

// These are the button bits passed to Press and Mouse; RIGHT is pressed on the game over to go
// back to the title.
constexpr int LEFT = 1, RIGHT = 2;

// The fixture drives the front end frame by frame over FrontFixture, with the art files written
// and every HTTP request answered with an empty string.
class WholeGame : public FrontFixture {
protected:
    EnglishTexts english;  // the game over's words are read back from the screen
    void SetUp() override {
        FrontFixture::SetUp();
        // REGISTER sends only where a ranking server is set (the seam answers).
        settings.rankingServer = "http://ranking.test";
        WriteFrontArt();
        // Only addresses outside the ticket, lists and daily paths are recorded, so requests holds
        // just what the frames themselves asked for. Each test counts on that, such as the single
        // request after Register.
        SetHttpSeam([this](const std::string& url, const HttpOptions&) {
            // The New Game page's ticket request comes from a thread of its
            // own (ranked_ticket_test.cpp); these tests count what the
            // frames ask.
            // The Ranking page's lists with ids come from threads too.
            if (url.find(TICKET_PATH) == std::string::npos && url.find(LISTS_PATH) == std::string::npos &&
                url.find(kDailyPath) == std::string::npos)
                requests.push_back(url);
            return std::string();
        });
    }

    // ClickOn presses the centre of the rectangle, so left 100 and right 200 give x 150. It then
    // runs one frame so that the click has taken effect before the next check.
    void ClickOn(const ButtonRect& r, int buttons = LEFT) {
        Press((r.left + r.right) / 2, (r.top + r.bottom) / 2, buttons);
        RunFrames(1);
    }

    // From the title's Menu page: choose, start, play until the game is over.
    // Returns the frames the game took.
    int PlayOneGame(int character, int mode) {
        // The steps are: menu entry 0, the character, the mode, then Start, pressed at its
        // top-left corner.
        ClickOn(MenuEntryRect(0));
        ClickOn(CharacterOptionRect(character));
        ClickOn(ModeOptionRect(mode));
        Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, LEFT);
        EXPECT_EQ(globals.scene, SCENE_PLAY);
        int frames = 0;
        // Click around the board now and then, as a player would.
        uint32_t walk = 12345;
        // The loop stops when the scene leaves play, when RunFrames reports false, or after 6000
        // frames. The left button is held only on every sixth frame.
        while (globals.scene == SCENE_PLAY && frames < 6000) {
            walk = walk * 1103515245u + 12345u;
            const int column = (walk >> 8) % BOARD_SIZE, row = (walk >> 16) % BOARD_SIZE;
            const int x = BOARD_LEFT + CELL_PIXELS * column + CELL_PIXELS / 2;
            const int y = BOARD_TOP + CELL_PIXELS * row + CELL_PIXELS / 2;
            Mouse(x, y, frames % 6 == 0 ? LEFT : 0);
            if (!RunFrames(1)) break;
            ++frames;
        }
        // The pointer is left at (10, 470) with no button down, so no press carries into the game
        // over.
        Mouse(10, 470);
        return frames;
    }

    std::vector<std::string> requests;
};

// Each mode is passed as both the character and the mode, so the standard game uses character 0
// and the respect game character 1.
TEST_F(WholeGame, BothModesFromLoadingToGameOverAndBack) {
    StartToTitle();
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    bool firstGameOver = true;
    for (int mode : {MODE_STANDARD, MODE_RESPECT}) {
        SCOPED_TRACE(mode);
        const int frames = PlayOneGame(mode, mode);
        ASSERT_EQ(globals.scene, SCENE_GAMEOVER);
        // A game lasts at least the ready and end frames, and at most those plus GAME_FRAMES, with
        // 2 frames of slack.
        EXPECT_GE(frames, READY_FRAMES + END_FRAMES);
        EXPECT_LE(frames, READY_FRAMES + GAME_FRAMES + END_FRAMES + 2);
        const int32_t score = globals.game->player.score;
        // This is each mode's first game in the fixture, so its best is this score, or 0 when the
        // score is negative.
        EXPECT_EQ(globals.game->player.bestScore[mode], std::max(0, score));

        // save.dat holds this mode's best.
        const std::string save = folder.Read("save.dat");
        ASSERT_EQ(save.size(), SAVE_DATA_SIZE);
        int32_t best[2];
        DecodeSaveData(reinterpret_cast<const unsigned char*>(save.data()), save.size(), best);
        EXPECT_EQ(best[mode], globals.game->player.bestScore[mode]);

        // Only the first game over fades in: one frame on, (10, 10) is not yet the game-over
        // colour. On the second pass it is shown at once.
        RunFrames(1);
        if (firstGameOver) {
            EXPECT_NE(Pixel(10, 10), GAMEOVER) << "the first game over fades in";
            RunFrames(GAMEOVER_FADE_FRAMES);
        }
        EXPECT_EQ(Pixel(10, 10), GAMEOVER);
        char text[16];
        // The score is drawn as six zero-padded digits, so 40 reads "000040".
        std::snprintf(text, sizeof text, "%06d", score);
        EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 10), text);
        // How it ended, in words, under the picture's heading.
        const char* headline = EndHeadline(globals.game->player.endReason);
        ASSERT_NE(headline, nullptr) << "a finished game always has a reason";
        // The headline is centred: 18 pixels for each character after the first plus 24. "NO PAIRS
        // LEFT" has 13 characters, giving 18 * 12 + 24 = 240, so its left edge is 120 left of the
        // middle.
        const int width = 18 * (static_cast<int>(std::strlen(headline)) - 1) + 24;
        EXPECT_EQ(ReadText(GAMEOVER_HEADLINE_MIDDLE - width / 2, GAMEOVER_HEADLINE_Y, 14), headline);
        // The finished game is in this computer's top ten when it scored.
        const LocalScores kept = ReadLocalScores();
        EXPECT_EQ(kept.count[mode], score > 0 ? 1 : 0);
        if (score > 0) {
            EXPECT_EQ(kept.entries[mode][0].score, score);
        }

        // Register must send exactly one request, whose last 24 characters are the record text for
        // "tester", this score, the frame count two frames back, the character and the mode.
        const size_t before = requests.size();
        ClickOn(REGISTER_BUTTON_RECT);
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().substr(requests.back().size() - 24),
                  ScoreRecordText(MakeScoreRecord("tester", score, globals.frameCount - 2, mode, mode).data()));

        ClickOn(SHARE_BUTTON_RECT);
        ASSERT_FALSE(browserOpened.empty());
        EXPECT_EQ(browserOpened.back(), ShareAddress(mode, mode, score, settings.rankingServer));

        // A right press leaves the game over for the title, with the title music playing and the
        // title drawn once its intro frames pass.
        Press(10, 10, RIGHT);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
        RunFrames(TITLE_INTRO_FRAMES);
        EXPECT_EQ(Pixel(10, 470), TITLE);
        firstGameOver = false;
    }
}

TEST_F(WholeGame, AStuckRespectBoardEndsWithItsScoreAndCanBeRegistered) {
    // The board's word in English, as a C.UTF-8 player reads it.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANG", "C.UTF-8", 1);
    ASSERT_TRUE(StartTranslationsIn(KORVA_BINARY_DIR "/locale"));
    struct Stop {
        ~Stop() {
            StopTranslations();
            unsetenv("LANG");
            unsetenv("LANGUAGE");
        }
    } stop;
    StartToTitle();
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    ClickOn(MenuEntryRect(0));
    ClickOn(CharacterOptionRect(1));
    ClickOn(ModeOptionRect(MODE_RESPECT));
    Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, LEFT);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    // Five frames past READY_FRAMES, the countdown is over, so the press below counts as play.
    RunFrames(READY_FRAMES + 5);
    ASSERT_EQ(globals.game->player.readyCountdown, 0);

    // Two pairs of 6 and lone pieces: after both pairs go, no click can take anything.
    CBlock& block = globals.game->block;
    // Each piece is {column, row, type}. The press lands on the empty cell at column 8, row 9,
    // which has a 6 on row 9 at columns 2 and 14 and on column 8 at rows 2 and 15. The test
    // expects that one press to score 40 and end the game with END_NO_PAIRS, leaving the lone 1, 2
    // and 3.
    for (Cell& cell : block.cells) cell = Cell{};
    const int pieces[][3] = {{2, 9, 6}, {14, 9, 6}, {8, 2, 6}, {8, 15, 6}, {0, 0, 1}, {17, 17, 2}, {5, 12, 3}};
    for (const auto& p : pieces) block.SetType(p[0], p[1], p[2]);
    const int x = BOARD_LEFT + CELL_PIXELS * 8 + 12, y = BOARD_TOP + CELL_PIXELS * 9 + 12;
    Press(x, y, LEFT);
    EXPECT_EQ(globals.game->player.score, 40);
    EXPECT_EQ(globals.game->player.endReason, END_NO_PAIRS);
    RunFrames(1);
    // The text is centred on x 240 at y 228; 13 characters give width 240, so it starts at 120.
    EXPECT_EQ(ReadText(240 - (18 * 12 + 24) / 2, 228, 13), "NO PAIRS LEFT") << "said over the board";
    RunFrames(CLEARED_HOLD_FRAMES - 2);
    EXPECT_EQ(ReadText(240 - (18 * 12 + 24) / 2, 228, 13), "NO PAIRS LEFT") << "still there two seconds on";
    // After the hold, the game over must come within END_FRAMES plus 4 frames.
    ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, END_FRAMES + 4));
    EXPECT_EQ(globals.game->player.score, 40);

    const std::string save = folder.Read("save.dat");
    ASSERT_EQ(save.size(), SAVE_DATA_SIZE);
    int32_t best[2];
    DecodeSaveData(reinterpret_cast<const unsigned char*>(save.data()), save.size(), best);
    EXPECT_EQ(best[MODE_RESPECT], 40);

    RunFrames(GAMEOVER_FADE_FRAMES + 1);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "000040");
    EXPECT_EQ(ReadText(GAMEOVER_BEST_X, GAMEOVER_BEST_Y, 9), "NEW BEST!");
    EXPECT_EQ(ReadText(GAMEOVER_HEADLINE_MIDDLE - (18 * 12 + 24) / 2, GAMEOVER_HEADLINE_Y, 13), "NO PAIRS LEFT")
        << "the game-over screen says how the game ended";
    ClickOn(REGISTER_BUTTON_RECT);
    // Exactly one request is recorded, because the seam leaves out the menu's ticket, lists and
    // daily requests.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(requests[0].size() - 24),
              ScoreRecordText(MakeScoreRecord("tester", 40, globals.frameCount - 2, 1, MODE_RESPECT).data()));
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y, 14), "Score sent.");
}

TEST_F(WholeGame, AConfiguredRankingServerIsUsedWithoutItsCredentialsInShares) {
    // The configured server carries a user, a password and a port in its address.
    folder.Write("config.txt",
                 "Name : \"tester\";\nBGMVolume : 100;\nSEVolume : 100;\n"
                 "RankingServer : \"http://user:pw@ranks.example:9000\";\n");
    StartToTitle();
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    // Menu entry 3 makes two recorded requests; the first asks ranking.cgi with the server exactly
    // as configured, credentials included.
    ClickOn(MenuEntryRect(3));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "http://user:pw@ranks.example:9000/product/qz41/ranking.cgi?mode=0");

    // The scene is set directly to the game over so that Share can be pressed. The shared address
    // holds the server percent-encoded, with even '.' as %2E, and without "user:pw".
    globals.scene = SCENE_GAMEOVER;
    ClickOn(SHARE_BUTTON_RECT);
    ASSERT_EQ(browserOpened.size(), 1u);
    EXPECT_NE(browserOpened[0].find("http%3A%2F%2Franks%2Eexample%3A9000%2Fproduct%2Fqz41%2F"),
              std::string::npos);
    EXPECT_EQ(browserOpened[0].find("pw"), std::string::npos);
}

}  // namespace
