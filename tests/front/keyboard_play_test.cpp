// Keys and pad drive the same input record as the mouse: a whole game played
// with keys only ends with the same board and score as the same moves made
// with the mouse, frame for frame. The title and the game-over screen answer
// the keys too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/ticket.h"
#include "core/globals.h"
#include "front/daily_deal.h"
#include "front/gameover.h"
#include "front/title.h"
#include "front/watch_lists.h"
#include "platform/harness.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/board.h"
#include "play/player.h"
#include "tests/front/front_support.h"
#include "tests/play/play_support.h"

namespace {

using namespace fronttest;

constexpr int LEFT = 1, RIGHT = 2;
constexpr int kMovePeriod = 100;  // frames from one move to the next, in both games
constexpr int kSpecialMove = 5;   // the move that is the blast instead of a click
constexpr uint32_t kCursorFrame = 0xFFF040;

class KeyboardPlay : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        // REGISTER sends only where a ranking server is set (the seam answers).
        settings.rankingServer = "http://ranking.test";
        WriteFrontArt();
        SetHttpSeam([this](const std::string& url, const HttpOptions&) {
            // The New Game page's ticket and daily requests and the Ranking
            // page's lists with ids run on threads of their own; these tests count
            // what the frames ask.
            if (url.find(TICKET_PATH) == std::string::npos && url.find(LISTS_PATH) == std::string::npos &&
                url.find(kDailyPath) == std::string::npos)
                requests.push_back(url);
            return std::string();
        });
    }

    // Whole frames; while `quick`, the update only (the drawing costs most of
    // a frame and two whole games are long).
    void Frames(int n) {
        if (!quick) {
            ASSERT_TRUE(RunFrames(n));
            return;
        }
        for (int i = 0; i < n; ++i) UpdateScene();
    }
    bool quick = false;
    // Down for one frame, up for the next.
    void Tap(int key) {
        Key(key, true);
        Frames(1);
        Key(key, false);
        Frames(1);
    }
    void ClickOn(const ButtonRect& r, int buttons = LEFT) {
        Mouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, buttons);
        Frames(1);
        Mouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
        Frames(1);
    }

    // The first empty cell, in board order, whose click removes pieces and no
    // hazard. Tried on a copy, with the generator put back after.
    bool ChooseMove(int& column, int& row) {
        const CBlock& block = globals.game->block;
        for (int c = 0; c < BOARD_SIZE; ++c) {
            for (int r = 0; r < BOARD_SIZE; ++r) {
                if (block.TypeAt(c, r) != PIECE_EMPTY) continue;
                CBlock copy = block;
                uint32_t state[4];
                std::memcpy(state, globals.game->randomState, sizeof state);
                int32_t removed[PIECE_KINDS] = {};
                int32_t longest = 0;
                const bool any = copy.ResolveClick(c, r, globals.game->mode, globals.game->randomState, removed, longest);
                std::memcpy(globals.game->randomState, state, sizeof state);
                if (any && removed[PIECE_HAZARD] == 0) {
                    column = c;
                    row = r;
                    return true;
                }
            }
        }
        return false;
    }

    struct Outcome {
        std::string board;
        int32_t score = 0;
        int moves = 0;
        bool cursorSeen = false;
    };

    // From the Menu page: Ivo, Standard, the deal from `words`, then a move
    // every kMovePeriod frames until the game is over.
    Outcome PlayGame(bool keys, const uint32_t words[4]) {
        Outcome out;
        Mouse(10, 470);
        if (keys) {
            Tap(KEY_RETURN);  // menu entry 0 is already chosen: Start
            EXPECT_EQ(globals.title->page, TITLE_START);
            Tap(KEY_UP);      // from the start button to the chosen mode
            Tap(KEY_LEFT);    // Respect -> Standard, or Standard -> Respect
            if (globals.title->startChoice != START_CHOICE_STANDARD) Tap(KEY_RIGHT);
            Tap(KEY_SPACE);
            Tap(KEY_W);
            if (globals.title->startChoice != START_CHOICE_IVO) Tap(KEY_D);
            Tap(KEY_RETURN);
            Tap(KEY_S);
            Tap(KEY_DOWN);
            EXPECT_EQ(globals.title->startChoice, START_CHOICE_START);
            EXPECT_EQ(globals.game->character, 0);
            EXPECT_EQ(globals.game->mode, MODE_STANDARD);
            std::memcpy(globals.game->randomState, words, 16);
            Key(KEY_RETURN, true);
            Frames(1);
            Key(KEY_RETURN, false);
        } else {
            ClickOn(MenuEntryRect(0));
            ClickOn(CharacterOptionRect(0));
            ClickOn(ModeOptionRect(0));
            std::memcpy(globals.game->randomState, words, 16);
            Mouse(START_BUTTON_RECT.left, START_BUTTON_RECT.top, LEFT);
            Frames(1);
            Mouse(10, 470);
        }
        EXPECT_EQ(globals.scene, SCENE_PLAY);
        Frames(READY_FRAMES + 1);

        quick = true;
        int cursorColumn = BOARD_SIZE / 2, cursorRow = BOARD_SIZE / 2;
        while (globals.scene == SCENE_PLAY && globals.game->player.endCountdown == 0) {
            int column = 0, row = 0;
            int used = 0;
            const bool special = out.moves == kSpecialMove;
            if (special) {
                column = 3;
                row = 4;
            }
            if (special || ChooseMove(column, row)) {
                // The cursor's way there, a step per key stroke of two frames.
                const int steps = std::abs(column - cursorColumn) + std::abs(row - cursorRow);
                if (keys) {
                    while (cursorColumn != column) {
                        Tap(column < cursorColumn ? KEY_LEFT : KEY_RIGHT);
                        cursorColumn += column < cursorColumn ? -1 : 1;
                    }
                    while (cursorRow != row) {
                        Tap(row < cursorRow ? KEY_UP : KEY_DOWN);
                        cursorRow += row < cursorRow ? -1 : 1;
                    }
                    EXPECT_EQ(globals.game->player.cursorColumn, column);
                    EXPECT_EQ(globals.game->player.cursorRow, row);
                    DrawScene();
                    if (globals.scene == SCENE_PLAY && Pixel(BOARD_LEFT + CELL_PIXELS * column,
                                                             BOARD_TOP + CELL_PIXELS * row) == kCursorFrame)
                        out.cursorSeen = true;
                    Tap(special ? KEY_X : KEY_RETURN);
                } else {
                    Frames(2 * steps);
                    const int x = BOARD_LEFT + CELL_PIXELS * column + CELL_PIXELS / 2;
                    const int y = BOARD_TOP + CELL_PIXELS * row + CELL_PIXELS / 2;
                    Mouse(x, y, special ? RIGHT : LEFT);
                    Frames(1);
                    Mouse(10, 470);
                    Frames(1);
                    cursorColumn = column;
                    cursorRow = row;
                }
                used = 2 * steps + 2;
                ++out.moves;
            }
            Frames(kMovePeriod - used);
        }
        quick = false;
        if (!RunUntilScene(SCENE_GAMEOVER, END_FRAMES + 10)) ADD_FAILURE() << "the game did not end";
        out.board = playtest::BoardTypes(globals.game->block);
        out.score = globals.game->player.score;
        return out;
    }

    std::vector<std::string> requests;
};

TEST_F(KeyboardPlay, AGameByKeysEndsLikeTheSameGameByMouse) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    const uint32_t words[4] = {0x12345678u, 0x9abcdef0u, 0x0badf00du, 0xfeedbeefu};

    const Outcome mouse = PlayGame(false, words);
    // Back to the title by a right click, then the same game by keys.
    ClickOn(REGISTER_BUTTON_RECT, RIGHT);
    ASSERT_EQ(globals.scene, SCENE_TITLE);
    Frames(TITLE_INTRO_FRAMES);
    const Outcome keys = PlayGame(true, words);

    EXPECT_GT(mouse.moves, 20);
    EXPECT_EQ(keys.moves, mouse.moves);
    EXPECT_GT(mouse.score, 0);
    EXPECT_EQ(keys.score, mouse.score);
    EXPECT_EQ(keys.board, mouse.board);
    EXPECT_TRUE(keys.cursorSeen) << "the key cursor is drawn on its cell";
}

TEST_F(KeyboardPlay, TitlePagesAndGameOverAnswerTheKeys) {
    StartToTitle();
    Mouse(10, 470);
    Tap(KEY_SPACE);  // cuts the intro short, as a click does
    EXPECT_GE(globals.title->timer, TITLE_INTRO_FRAMES);
    // Menu: Down twice is Rules.
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    EXPECT_EQ(Pixel(MenuEntryRect(2).left + 2, MenuEntryRect(2).top + 2), Highlighted(TITLE))
        << "the chosen entry is lit";
    Tap(KEY_RETURN);
    ASSERT_EQ(globals.title->page, TITLE_RULES);
    Tap(KEY_RIGHT);
    Tap(KEY_RIGHT);
    EXPECT_EQ(globals.title->subPage, 2);
    Tap(KEY_LEFT);
    EXPECT_EQ(globals.title->subPage, 1);
    Tap(KEY_ESCAPE);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    // Up from Rules to Story; Backspace goes back.
    Tap(KEY_UP);
    Tap(KEY_RETURN);
    ASSERT_EQ(globals.title->page, TITLE_STORY);
    Tap(KEY_BACKSPACE);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    // Moving the mouse hands the menu back to it: no key cursor, no lit entry.
    ASSERT_TRUE(input.keyCursor);
    Mouse(12, 470);
    Frames(1);
    EXPECT_FALSE(input.keyCursor);
    EXPECT_EQ(Pixel(MenuEntryRect(1).left + 2, MenuEntryRect(1).top + 2), TITLE);

    // The game-over screen: the key cursor starts on no button; Down reaches
    // REGISTER, then SHARE; Up goes back to REGISTER; X goes back.
    globals.scene = SCENE_GAMEOVER;
    Frames(GAMEOVER_KEYS_WAIT_FRAMES + 1);
    Tap(KEY_RETURN);
    EXPECT_TRUE(browserOpened.empty());
    EXPECT_TRUE(requests.empty()) << "Return on no button presses nothing";
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    Tap(KEY_RETURN);
    EXPECT_EQ(browserOpened.size(), 1u) << "SHARE";
    EXPECT_TRUE(requests.empty());
    Tap(KEY_UP);
    Tap(KEY_RETURN);
    EXPECT_EQ(requests.size(), 1u) << "REGISTER";
    Tap(KEY_X);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

// Escape and pad Back leave the Story, Rules, Start and Ranking pages even
// when the mouse opened them (and so leads).
TEST_F(KeyboardPlay, EscapeGoesBackFromEveryPageWhicheverDeviceLed) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    const int pages[] = {TITLE_START, TITLE_STORY, TITLE_RULES, TITLE_RANKING};
    for (int entry = 0; entry < 4; ++entry) {
        for (bool pad : {false, true}) {
            ClickOn(MenuEntryRect(entry));
            ASSERT_EQ(globals.title->page, pages[entry]) << entry;
            ASSERT_FALSE(input.keyCursor) << "the mouse leads";
            const int cancels = Plays(SE_CANCEL);
            if (pad) {
                harness::SetPadButton(PAD_BACK, true);
                Frames(1);
                harness::SetPadButton(PAD_BACK, false);
                Frames(1);
            } else {
                Tap(KEY_ESCAPE);
            }
            EXPECT_EQ(globals.title->page, TITLE_MENU) << "page " << pages[entry] << (pad ? " by pad" : " by key");
            EXPECT_EQ(Plays(SE_CANCEL), cancels + 1) << "page " << pages[entry];
        }
    }
}

// The last seconds of play are often mashed: keys held or pressed as the game
// ends must not register or share. After a second they work, once each.
TEST_F(KeyboardPlay, KeysWaitASecondOnTheGameOverScreenAndShareOpensOnce) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    globals.game->player.Reset();
    globals.scene = SCENE_GAMEOVER;
    for (int f = 0; f + 4 <= GAMEOVER_KEYS_WAIT_FRAMES; f += 4) {
        Tap(f % 8 == 0 ? KEY_DOWN : KEY_UP);
        Tap(KEY_RETURN);
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(browserOpened.empty());
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    Frames(2);
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    for (int k = 0; k < 5; ++k) Tap(KEY_RETURN);
    EXPECT_EQ(browserOpened.size(), 1u) << "SHARE opens one tab per game";
    // The next game's screen waits again and starts on no button.
    globals.game->player.Reset();
    Tap(KEY_RETURN);
    Frames(GAMEOVER_KEYS_WAIT_FRAMES);
    Tap(KEY_RETURN);
    EXPECT_EQ(browserOpened.size(), 1u);
    EXPECT_TRUE(requests.empty());
}

// A key's click in one frame and a mouse press in the next are two presses.
// X or Backspace fires the special move where the player last pointed: under
// the mouse when it moved after the key cursor did, at the key cursor when
// the keys moved last.
TEST_F(KeyboardPlay, TheSpecialMoveGoesWhereThePlayerLastPointed) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    struct Case {
        const char* name;
        bool keysLast;
        int hitColumn, hitRow;    // where the blast must land
        int missColumn, missRow;  // the other device's cell
    };
    // The key cursor starts each game on (9, 9); one step moves it.
    for (const Case& c : {Case{"mouse moved last", false, 3, 4, 10, 9}, Case{"keys moved last", true, 8, 9, 3, 4}}) {
        SCOPED_TRACE(c.name);
        globals.game->mode = MODE_STANDARD;
        globals.game->character = 0;  // Ivo's blast empties its cells
        DealNewGame(*globals.game);
        globals.scene = SCENE_PLAY;
        Mouse(10, 470);
        Frames(READY_FRAMES + 1);
        CBlock& block = globals.game->block;
        playtest::Put(block, c.hitColumn, c.hitRow, 1);
        playtest::Put(block, c.missColumn, c.missRow, 1);
        const int mouseX = BOARD_LEFT + CELL_PIXELS * 3 + 12, mouseY = BOARD_TOP + CELL_PIXELS * 4 + 12;
        if (c.keysLast) {
            Mouse(mouseX, mouseY);
            Frames(2);
            Tap(KEY_LEFT);
        } else {
            Tap(KEY_RIGHT);
            Mouse(mouseX, mouseY);
            Frames(2);
        }
        ASSERT_TRUE(globals.game->player.specialReady);
        Tap(KEY_X);
        EXPECT_FALSE(globals.game->player.specialReady) << "X fired the special move";
        EXPECT_EQ(block.TypeAt(c.hitColumn, c.hitRow), PIECE_EMPTY) << "the blast missed the aim";
        EXPECT_EQ(block.TypeAt(c.missColumn, c.missRow), 1) << "the blast went to the other device's cell";
        DrawScene();
        const bool frameShown = Pixel(BOARD_LEFT + CELL_PIXELS * 8, BOARD_TOP + CELL_PIXELS * 9) == kCursorFrame ||
                                Pixel(BOARD_LEFT + CELL_PIXELS * 10, BOARD_TOP + CELL_PIXELS * 9) == kCursorFrame;
        EXPECT_EQ(frameShown, c.keysLast) << "the key frame shows only while the keys lead";
    }
}

TEST_F(KeyboardPlay, AMouseClickRightAfterAKeyClickCounts) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    globals.game->player.Reset();
    globals.scene = SCENE_GAMEOVER;
    Frames(GAMEOVER_KEYS_WAIT_FRAMES + 1);
    Tap(KEY_DOWN);  // REGISTER
    Key(KEY_RETURN, true);
    Frames(1);
    ASSERT_EQ(requests.size(), 1u) << "REGISTER by key";
    Key(KEY_RETURN, false);
    Mouse((SHARE_BUTTON_RECT.left + SHARE_BUTTON_RECT.right) / 2, SHARE_BUTTON_RECT.top + 2, LEFT);
    Frames(1);
    EXPECT_EQ(browserOpened.size(), 1u) << "SHARE by mouse in the very next frame";
}

TEST_F(KeyboardPlay, ThePadPlaysAsTheKeysDo) {
    StartToTitle();
    Mouse(10, 470);
    Frames(TITLE_INTRO_FRAMES);
    auto tap = [&](int button) {
        harness::SetPadButton(button, true);
        Frames(1);
        harness::SetPadButton(button, false);
        Frames(1);
    };
    tap(PAD_DOWN);
    tap(PAD_A);
    ASSERT_EQ(globals.title->page, TITLE_STORY);
    tap(PAD_B);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    tap(PAD_UP);
    tap(PAD_A);  // Start page, on the start button
    ASSERT_EQ(globals.title->page, TITLE_START);
    tap(PAD_A);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    Frames(READY_FRAMES + 1);
    tap(PAD_RIGHT);
    tap(PAD_DOWN);
    EXPECT_EQ(globals.game->player.cursorColumn, BOARD_SIZE / 2 + 1);
    EXPECT_EQ(globals.game->player.cursorRow, BOARD_SIZE / 2 + 1);
    // A held direction repeats after a pause.
    harness::SetPadButton(PAD_LEFT, true);
    Frames(30);
    harness::SetPadButton(PAD_LEFT, false);
    Frames(1);
    EXPECT_LE(globals.game->player.cursorColumn, BOARD_SIZE / 2 - 2);
}

}  // namespace
