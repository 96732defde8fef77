/*
 * Drives the game through its real scenes by setting the harness mouse and buttons and running one
 * frame per call to Frame, which every other method goes through. ReachTitleMenu waits until the
 * title menu is ready, StartGame clicks through the Start page, and PlayToGameOver picks board
 * clicks from the live board in globals.game and fills a GameResult. PlayGame adds the right click
 * back to the title. Each step checks globals.scene after its clicks or gives up past a frame
 * limit. All choices draw on the bot's own xorshift state.
 */
#include "tests/support/scene_bot.h"

#include <algorithm>

#include "rules/press_rules.h"

#include "app/game.h"
#include "core/globals.h"
#include "play/game_state.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "play/board.h"
#include "play/player.h"

namespace bot {

namespace {
// Button bit values handed to harness::SetMouseButtons; 0 means no button down.
constexpr int kLeft = 1, kRight = 2;
// Generous limits: a step that takes longer than this is stuck.
constexpr int kTitleLimit = 3000;
// The ready, game and end phases plus 600 spare frames; PlayToGameOver fails once its loop count
// passes this.
constexpr int kGameLimit = READY_FRAMES + GAME_FRAMES + END_FRAMES + 600;
}  // namespace

// A nonzero state never becomes zero, which is why the constructor turns a zero seed into 1.
uint32_t SceneBot::Next() {
    // xorshift32: the bot's own sequence, apart from the game's.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

bool SceneBot::Frame(int x, int y, int buttons) {
    harness::SetMouse(x, y);
    harness::SetMouseButtons(buttons);
    ++frames_;
    bool going;
    // With drawEvery_ at n, only frames whose running count is a multiple of n go through
    // RunFrame; for n = 4 those are frames 4, 8 and 12. The others update, present and pump, and
    // end the loop on a quit request or when PumpMessages returns -1.
    if (drawEvery_ == 1 || frames_ % drawEvery_ == 0) {
        going = RunFrame();
    } else {
        UpdateScene();
        PresentFrame();
        going = !globals.quitRequested && PumpMessages() != -1;
    }
    // Runs after every frame, drawn or not, including the frame that ended the loop.
    if (observer_) observer_(observerContext_);
    return going;
}

// Press and release use the same point; the release frame runs only if the press frame kept the
// loop going.
bool SceneBot::Click(int x, int y, int button) { return Frame(x, y, button) && Frame(x, y, 0); }

bool SceneBot::ClickCentre(int left, int top, int right, int bottom) {
    // Integer centre: left 232 and right 312 give x 272.
    return Click((left + right) / 2, (top + bottom) / 2, kLeft);
}

bool SceneBot::ReachTitleMenu() {
    for (int i = 0; i < kTitleLimit; ++i) {
        // Checked before each frame, so an already ready menu costs no frame.
        if (globals.scene == SCENE_TITLE && PendingLoads() == 0 && globals.title &&
            globals.title->timer >= TITLE_INTRO_FRAMES && globals.title->page == TITLE_MENU)
            return true;
        // Frames run unpaced here: wait for the image loader rather than
        // spin through the frame limit on a slow machine.
        if (PendingLoads() > 0) harness::FinishLoads();
        // The mouse parks at (8, 470) with no button down, as in Wait.
        if (!Frame(8, 470, 0)) return false;
    }
    return false;
}

bool SceneBot::FindClearingCell(int& column, int& row) {
    const CBlock& board = globals.game->block;
    // Scanning starts at a random cell and wraps, so each cell is tried once. Index `at` maps to
    // column at / BOARD_SIZE and row at % BOARD_SIZE.
    const int start = int(Next() % BOARD_CELLS);
    for (int i = 0; i < BOARD_CELLS; ++i) {
        const int at = (start + i) % BOARD_CELLS;
        const int c = at / BOARD_SIZE, r = at % BOARD_SIZE;
        if (board.TypeAt(c, r) != PIECE_EMPTY) continue;
        int hits[PIECE_KINDS] = {};
        static const int step[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        // From the empty cell, walk each direction past empty cells and count the kind of the
        // first piece met inside the board.
        for (const auto& d : step) {
            int x = c + d[0], y = r + d[1];
            while (x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE && board.TypeAt(x, y) == PIECE_EMPTY) {
                x += d[0];
                y += d[1];
            }
            if (x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE) ++hits[board.TypeAt(x, y)];
        }
        // A hazard among the nearest pieces rules the cell out. Otherwise a wild, or two pieces of
        // one kind (say kind 3 both left and above, so hits[3] is 2), makes it clear.
        if (hits[PIECE_HAZARD] > 0) continue;
        bool clears = hits[PIECE_WILD] > 0;
        for (int k = 1; k < PIECE_KINDS; ++k)
            if (hits[k] >= 2) clears = true;
        if (clears) {
            column = c;
            row = r;
            return true;
        }
    }
    return false;
}

bool SceneBot::StartGame(int character, int mode) {
    // Menu entry 0 opens the Start page. Character, mode and start are then clicked in that order,
    // each as a full press and release.
    const ButtonRect startEntry = MenuEntryRect(0);
    if (!ClickCentre(startEntry.left, startEntry.top, startEntry.right, startEntry.bottom)) return false;
    const ButtonRect who = CharacterOptionRect(character), how = ModeOptionRect(mode);
    if (!ClickCentre(who.left, who.top, who.right, who.bottom)) return false;
    if (!ClickCentre(how.left, how.top, how.right, how.bottom)) return false;
    if (!ClickCentre(START_BUTTON_RECT.left, START_BUTTON_RECT.top, START_BUTTON_RECT.right,
                     START_BUTTON_RECT.bottom))
        return false;
    // True only if the scene is Play by the start button's release frame.
    return globals.scene == SCENE_PLAY;
}

bool SceneBot::PlayGame(int character, int mode, GameResult& out) {
    if (!PlayToGameOver(character, mode, out)) return false;
    // A moment on the result screen, then a right click back to the title.
    if (!Wait(40)) return false;
    // The scene must be the title right after this click; ReachTitleMenu then waits for its menu.
    if (!Click(320, 240, kRight)) return false;
    if (globals.scene != SCENE_TITLE) return false;
    out.backAtTitle = ReachTitleMenu();
    return out.backAtTitle;
}

bool SceneBot::ClickAt(int x, int y, bool right) { return Click(x, y, right ? kRight : kLeft); }

bool SceneBot::Wait(int frames) {
    for (int i = 0; i < frames; ++i)
        if (!Frame(8, 470, 0)) return false;
    return true;
}

bool SceneBot::PlayToGameOver(int character, int mode, GameResult& out) {
    // A failed start leaves every field zero or false except character and mode.
    out = GameResult{};
    out.character = character;
    out.mode = mode;
    if (!StartGame(character, mode)) return false;

    // The frame that released the start button was already the first of Play.
    out.playFrames = 1;
    const CPlayer& player = globals.game->player;
    // The special move comes once, somewhere in the first half of the game.
    const int specialAt = READY_FRAMES + 60 + int(Next() % (GAME_FRAMES / 2));
    int frame = 0;
    int lastColumn = 0, lastRow = 0, lastPress = -1;
    while (globals.scene == SCENE_PLAY) {
        if (++frame > kGameLimit) return false;
        ++out.playFrames;
        // Clicks happen only between the ready and end countdowns.
        const bool playing = player.readyCountdown == 0 && player.endCountdown == 0;
        int x = 8, y = 470, buttons = 0;
        // Board clicks come every clickEvery_ frames while not locked out. The special move is
        // tried only on the other frames.
        if (playing && frame % clickEvery_ == 0 && player.lockout == 0) {
            int column = 0, row = 0;
            // Mostly a cell that clears something; one click in ten goes to
            // any empty cell, which usually costs a lock-out.
            bool aim = Next() % 10 != 0 && FindClearingCell(column, row);
            if (!aim) {
                const int at = int(Next() % BOARD_CELLS);
                column = at / BOARD_SIZE;
                row = at % BOARD_SIZE;
            }
            // At a hand's pace a cell too far for the time since the last
            // click waits for a later turn.
            const bool reachable =
                !handPace_ || lastPress < 0 ||
                player.playFrame - lastPress >=
                    std::max(kPressFloorFrames,
                             int(double(PointingFrames(lastColumn, lastRow, column, row)) / kFittsAllowance) + 1);
            // An unreachable or occupied cell means no button this frame; random cells may be
            // occupied.
            if (reachable && globals.game->block.TypeAt(column, row) == PIECE_EMPTY) {
                lastColumn = column;
                lastRow = row;
                lastPress = player.playFrame;
                // Offsets 1 to CELL_PIXELS - 1 keep the point off the cell's first pixel row and
                // column.
                x = BOARD_LEFT + CELL_PIXELS * column + 1 + int(Next() % (CELL_PIXELS - 1));
                y = BOARD_TOP + CELL_PIXELS * row + 1 + int(Next() % (CELL_PIXELS - 1));
                buttons = kLeft;
                ++out.clicks;
            }
        } else if (playing && frame >= specialAt && player.specialReady && mode == MODE_STANDARD) {
            x = BOARD_LEFT + int(Next() % (CELL_PIXELS * BOARD_SIZE));
            y = BOARD_TOP + int(Next() % (CELL_PIXELS * BOARD_SIZE));
            buttons = kRight;
        }
        // Buttons reset to 0 each iteration, and clickEvery_ is at least 2, so every press is
        // released on the next frame.
        if (!Frame(x, y, buttons)) return false;
    }
    // Any scene after Play other than game-over counts as a failure.
    if (globals.scene != SCENE_GAMEOVER) return false;
    out.reachedGameOver = true;
    out.score = player.score;
    out.best = player.bestScore[mode];
    return true;
}

}  // namespace bot
