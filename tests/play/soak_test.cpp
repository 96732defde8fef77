// A bot plays whole games in both modes with both characters, clicking
// anywhere at random; after every frame the invariants of the rules must hold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/harness.h"
#include "platform/input.h"
#include "play_support.h"
#include "tests/support/harness.h"

namespace {

// Points a click must earn, worked out on a copy of the board before the real
// frame runs it.
struct Prediction {
    // Set only when this frame will act on a left press on an empty cell; while it stays false the
    // tallies must not move and the score must not change.
    bool resolves = false;
    // Pieces of each kind the click removed on the copied board; each is added to its tally and
    // all are summed for the points.
    int32_t removed[PIECE_KINDS] = {};
    // Feeds the Standard multiplier: 10 points per piece times (longest + 1).
    int32_t longest = 0;
    // Whether the copied board was cleared by the click; in Respect that adds the time left before
    // the frame to the score.
    bool cleared = false;
};

}  // namespace

class SoakTest : public playtest::PlayTest {
protected:
    // The input state is reset and injection turned on before the base fixture sets up, and undone
    // only after it tears down, so no press leaks from one test into another.
    void SetUp() override {
        input = InputState{};
        harness::InjectInput(true);
        PlayTest::SetUp();
    }
    void TearDown() override {
        PlayTest::TearDown();
        harness::InjectInput(false);
        input = InputState{};
    }

    // Mostly the bot aims where a click removes something, so games see
    // runs, drops, refills and hazards rather than one lock-out after another.
    bool AimAtAMatch(std::mt19937& rng, int& x, int& y) {
        // The scan starts at a random cell and wraps, so it visits each of the BOARD_CELLS cells
        // exactly once.
        const int start = static_cast<int>(rng() % BOARD_CELLS);
        const bool takeHazard = rng() % 10 == 0;  // hazards cost a lock-out: now and then
        for (int i = 0; i < BOARD_CELLS; ++i) {
            const int at = (start + i) % BOARD_CELLS;
            const int column = at / BOARD_SIZE;
            const int row = at % BOARD_SIZE;
            // Only empty cells can be clicked.
            if (block().TypeAt(column, row) != 0) continue;
            // The trial runs on a copy, and the four generator words are saved and put back, so
            // the real frame later draws exactly the numbers it would have drawn anyway.
            CBlock copy = block();
            uint32_t state[4];
            std::memcpy(state, randomState(), sizeof state);
            int32_t removed[PIECE_KINDS];
            int32_t longest = 0;
            const bool any = copy.ResolveClick(column, row, game().mode, randomState(), removed, longest);
            std::memcpy(randomState(), state, sizeof state);
            // A match is taken, but one that removes a hazard is taken only when takeHazard came
            // up, about 1 roll in 10.
            if (any && (removed[PIECE_HAZARD] == 0 || takeHazard)) {
                // Cells are 24 pixels wide from pixel 24; an offset of 1 to 23 keeps the pointer
                // strictly inside, e.g. column 2 gives x from 73 to 95.
                x = 24 + 24 * column + 1 + static_cast<int>(rng() % 23);
                y = 24 + 24 * row + 1 + static_cast<int>(rng() % 23);
                return true;
            }
        }
        // With no useful empty cell the caller drops the press.
        return false;
    }

    void PlayOneGame(std::mt19937& rng, int mode, int character) {
        game().mode = mode;
        game().character = character;
        globals.scene = SCENE_PLAY;
        player().Reset();
        Deal();
        int64_t removedTotal = 0;
        int buttons = 0;
        int frames = 0;
        while (globals.scene == SCENE_PLAY) {
            // The cap turns a game that never ends into a failure instead of a hang.
            ASSERT_LT(++frames, 180 + 4620 + 64 + 2) << "a game lasts a fixed number of frames";
            // Press a button roughly every third frame, release in between.
            int next = 0;
            // A press can start only after a frame with no button held. Rolls 0 to 29 give button
            // value 1 and rolls 30 and 31 give value 2.
            if (buttons == 0) {
                const unsigned roll = rng() % 100;
                if (roll < 30) next = 1;
                else if (roll < 32) next = 2;
            }
            // The pointer ranges from -30 to 669 and from -30 to 509, so it often lands off the
            // board.
            int x = static_cast<int>(rng() % 700) - 30;
            int y = static_cast<int>(rng() % 540) - 30;
            // One left press in 200 keeps its random spot. Any other left press is aimed, and it
            // is dropped when no cell gives a match.
            if (next == 1 && rng() % 200 != 0 && !AimAtAMatch(rng, x, y)) next = 0;
            harness::SetMouse(x, y);
            harness::SetMouseButtons(next);
            buttons = next;
            SampleInput();
            block().Tick();

            Prediction p;
            const bool playing = player().readyCountdown == 0 && player().endCountdown == 0;
            // Division truncates toward zero, so x from -23 to 23 also gives column 0. The x > 24
            // and y > 24 checks keep those off the board; x = 100 gives column 3.
            const int column = (x - 24) / 24;
            const int row = (y - 24) / 24;
            // The same conditions under which the frame acts on a click: not in the ready or end
            // countdown, a new left press, no lock-out, inside the board, on an empty cell.
            if (playing && MousePressed(MOUSE_LEFT) && player().lockout == 0 && x > 24 && x < 456 &&
                y > 24 && y < 456 && block().TypeAt(column, row) == 0) {
                CBlock copy = block();
                uint32_t state[4];
                std::memcpy(state, randomState(), sizeof state);
                p.resolves = true;
                const bool any = copy.ResolveClick(column, row, game().mode, randomState(), p.removed, p.longest);
                (void)any;
                p.cleared = copy.IsCleared();
                // The generator is restored so the prediction costs the real frame nothing.
                std::memcpy(randomState(), state, sizeof state);
            }
            const int32_t scoreBefore = player().score;
            int32_t tallyBefore[PIECE_KINDS];
            std::memcpy(tallyBefore, player().tally, sizeof tallyBefore);
            const int32_t timeBefore = player().timeLeft;

            Update();

            int32_t expectedGain = 0;
            if (p.resolves) {
                int32_t total = 0;
                for (int k = 0; k < PIECE_KINDS; ++k) {
                    total += p.removed[k];
                    EXPECT_EQ(player().tally[k], tallyBefore[k] + p.removed[k]);
                    // Standard pays 200 more for each kind whose tally crosses a multiple of 20,
                    // e.g. a tally going from 38 to 41 (38/20 = 1, 41/20 = 2).
                    if (mode == MODE_STANDARD && player().tally[k] / 20 > tallyBefore[k] / 20)
                        expectedGain += 200;
                }
                removedTotal += total;
                // For example, 6 pieces with longest 2 give 180 in Standard and 60 in Respect.
                expectedGain += mode == MODE_STANDARD ? 10 * total * (p.longest + 1) : 10 * total;
                if (mode == MODE_RESPECT && p.cleared) expectedGain += timeBefore;
            } else {
                for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(player().tally[k], tallyBefore[k]);
            }
            ASSERT_EQ(player().score - scoreBefore, expectedGain) << "frame " << frames;

            int64_t tallySum = 0;
            for (int k = 0; k < PIECE_KINDS; ++k) tallySum += player().tally[k];
            // Tallies grow only by predicted removals, so no frame counted pieces without a click
            // the test foresaw.
            ASSERT_EQ(tallySum, removedTotal);
            for (const Cell& cell : block().cells) {
                ASSERT_GE(cell.type, 0);
                ASSERT_LE(cell.type, 9);
                ASSERT_GE(cell.countdown, 0);
                ASSERT_LE(cell.countdown, 16 + 4 * 17);
            }
            ASSERT_GE(player().lockout, 0);
            ASSERT_LE(player().lockout, 300);
            // The best score for the mode keeps pace with the score on every frame.
            ASSERT_GE(player().bestScore[mode], player().score);
        }
        EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
        EXPECT_GT(removedTotal, 150) << "the bot really played";
    }
};

TEST_F(SoakTest, RandomGamesKeepTheRulesInvariants) {
    // The folder must hold save.dat by the end, which shows the finished games wrote it.
    test::ScratchFolder folder;  // the games' ends write save.dat here
    // Both the bot's generator and the game's are seeded with fixed values, so every run plays the
    // same games.
    std::mt19937 rng(20240611u);
    Seed(17u);
    // Twelve games in all: 3 rounds of 2 modes times 2 characters. Both generators carry on from
    // game to game, so the rounds differ.
    for (int round = 0; round < 3; ++round) {
        for (int mode : {MODE_STANDARD, MODE_RESPECT}) {
            for (int character : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode
                                                << " character " << character);
                PlayOneGame(rng, mode, character);
                // A fatal assertion only leaves PlayOneGame, so the test must stop here itself.
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_TRUE(folder.Exists("save.dat"));
}
