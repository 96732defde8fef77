// The rules tell the press hook exactly the presses they act on, in the order
// they read them, and re-plays on several threads at once come out as they
// do alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "play/game_state.h"
#include "play/replay.h"
#include "rules/verify.h"
#include "tests/rules/headless_player.h"

namespace {

// Stores each press it is told of, in the order it was told.
class Collect final : public PressHook {
public:
    void OnPress(const Press& press) override { seen.push_back(press); }
    std::vector<Press> seen;
};

// A game past its start phase on an empty board, hooked to a collector.
struct Fixture {
    GameState game;
    Collect hook;
    explicit Fixture(int mode) {
        game.mode = mode;
        DealNewGame(game);
        // Every cell is zeroed, the same value the other tests treat as empty. A zero
        // readyCountdown skips the start phase, and the hook is set only after the deal.
        std::memset(game.block.cells, 0, sizeof game.block.cells);
        game.player.readyCountdown = 0;
        game.pressHook = &hook;
    }
    PlayStep Frame(bool left, bool right, bool escape, int column, int row) {
        // The input is reset on every call, so no press carries over from the frame before.
        game.input = PlayInput{};
        game.input.leftPressed = left;
        game.input.rightPressed = right;
        game.input.escapeDown = escape;
        game.input.mouseX = CellPixel(column, BOARD_LEFT);
        game.input.mouseY = CellPixel(row, BOARD_TOP);
        return PlayFrame(game);
    }
};

TEST(PressHook, ReportsThePressesTheRulesActOnAndNoOthers) {
    struct Case {
        const char* what;
        int mode;
        int lockout;
        bool specialUsed;
        bool left, right, escape;
        int column, row;
        std::vector<uint8_t> expected;  // kinds, in the order reported
    };
    // Lock-outs, an off-board left press, a used special move and any right press in Respect are
    // not reported. The special move is reported even when aimed off the board. When all three
    // come together they arrive as escape, left, right.
    const Case cases[] = {
        {"a left press on the board", MODE_STANDARD, 0, false, true, false, false, 3, 4, {PRESS_LEFT}},
        {"a left press while locked out", MODE_STANDARD, 10, false, true, false, false, 3, 4, {}},
        {"a left press off the board", MODE_STANDARD, 0, false, true, false, false, 19, 4, {}},
        {"the special move aimed off the board", MODE_STANDARD, 0, false, false, true, false, -2, 20, {PRESS_RIGHT}},
        {"the special move once used", MODE_STANDARD, 0, true, false, true, false, 3, 4, {}},
        {"a right press in Respect", MODE_RESPECT, 0, false, false, true, false, 3, 4, {}},
        {"all three in one frame", MODE_STANDARD, 0, false, true, true, true, 5, 6,
         {PRESS_ESCAPE, PRESS_LEFT, PRESS_RIGHT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.mode);
        f.game.player.lockout = c.lockout;
        // The case says whether the move was used, so the ready flag is its opposite.
        f.game.player.specialReady = !c.specialUsed;
        // A known play frame lets each reported press's frame be checked.
        f.game.player.playFrame = 77;
        f.Frame(c.left, c.right, c.escape, c.column, c.row);
        ASSERT_EQ(f.hook.seen.size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(f.hook.seen[k].kind, c.expected[k]);
            EXPECT_EQ(f.hook.seen[k].frame, 77);
            // An escape press carries no cell.
            if (c.expected[k] != PRESS_ESCAPE) {
                EXPECT_EQ(f.hook.seen[k].column, c.column);
                EXPECT_EQ(f.hook.seen[k].row, c.row);
            }
        }
    }
}

TEST(PressHook, NothingIsReportedOutsideThePlayPhase) {
    Fixture f(MODE_STANDARD);
    f.game.player.readyCountdown = 5;  // start phase
    // In the start or end phase presses are ignored, and the frame still returns Playing.
    EXPECT_EQ(f.Frame(true, true, true, 3, 4), PlayStep::Playing);
    f.game.player.readyCountdown = 0;
    f.game.player.endCountdown = 5;  // end phase
    EXPECT_EQ(f.Frame(true, true, true, 3, 4), PlayStep::Playing);
    EXPECT_TRUE(f.hook.seen.empty());
}

TEST(PressHook, EndsAreSaidNotActedOn) {
    Fixture escape(MODE_STANDARD);
    // Escape ends the game through the return value alone, and an end countdown of 1 runs out into
    // GameOver.
    EXPECT_EQ(escape.Frame(false, false, true, 0, 0), PlayStep::BackToTitle);
    Fixture over(MODE_STANDARD);
    over.game.player.endCountdown = 1;
    EXPECT_EQ(over.Frame(false, false, false, 0, 0), PlayStep::GameOver);
}

// A game recorded with ignored presses among the real ones (during lock-outs,
// off the board, a second special move) re-plays to its score: the recorder
// kept exactly what the rules used.
TEST(PressHook, ARecordingOfWhatTheHookSawReplaysToTheSameScore) {
    GameState game;
    // A special move that draws from the generator puts the deal's order of random draws to the
    // test too.
    game.character = 1;  // Pellar: her special move draws from the generator
    ReplayRecorder recorder;
    SeedBoardRandom(game.randomState, 31337u);
    uint32_t words[4];
    std::memcpy(words, game.randomState, sizeof words);
    DealNewGame(game);
    game.pressHook = &recorder;
    recorder.Begin(words, game.mode, game.character, 0);
    uint32_t noise = 12345u;
    PlayStep step = PlayStep::Playing;
    int frames = 0;
    while (step == PlayStep::Playing && frames < 6000) {
        // A linear congruential generator gives about one left press in 3 frames and one right
        // press in 400, anywhere over 640 by 480 pixels.
        noise = noise * 1103515245u + 12345u;
        game.input = PlayInput{};
        game.input.leftPressed = (noise >> 16) % 3 == 0;
        game.input.rightPressed = (noise >> 20) % 400 == 0;
        game.input.mouseX = int((noise >> 8) % 640);
        game.input.mouseY = int((noise >> 4) % 480);
        step = PlayFrame(game);
        ++frames;
    }
    // The game must reach its own end within 6000 frames, or there is nothing whole to re-play.
    ASSERT_EQ(step, PlayStep::GameOver);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(recorder.Finish(REPLAY_GAME_OVER, game.player.playFrame, game.player.score, bytes));
    Replay replay;
    ASSERT_EQ(DecodeReplay(bytes.data(), bytes.size(), replay), ReplayError::None);
    const ReplayOutcome run = RunReplay(replay);
    EXPECT_EQ(run.score, game.player.score);
    EXPECT_EQ(run.frames, frames);
    EXPECT_FALSE(run.unreadEvents);
    // Every recorded event must have been acted on in the re-play, so none of the ignored presses
    // got into the recording.
    EXPECT_EQ(run.pressesActedOn, static_cast<int>(replay.events.size()));
}

TEST(ConcurrentVerification, ThreadsAtOnceGetWhatOneThreadGets) {
    std::vector<std::vector<unsigned char>> bodies;
    std::vector<Verification> alone;
    for (int mode = 0; mode < 2; ++mode) {
        for (int character = 0; character < 2; ++character) {
            // Four games, one per mode and character, are each verified on one thread first as the
            // reference.
            const HeadlessGame g = PlayHeadless(500u + 7u * mode + character, mode, character, 9);
            std::vector<unsigned char> body = ScoreRecordBytes("thread", g.score, 1000u + g.frames, character, mode);
            body.insert(body.end(), g.replay.begin(), g.replay.end());
            alone.push_back(VerifyScoreBody(body.data(), body.size()));
            ASSERT_EQ(alone.back().verdict, Verdict::Verified);
            bodies.push_back(std::move(body));
        }
    }
    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread starts at its own body and steps one body per round, so no two
                // threads work on the same body in the same round. Over 6 rounds with 4 bodies,
                // each body is verified 6 times in all.
                const size_t k = size_t(t + round) % bodies.size();
                const Verification v = VerifyScoreBody(bodies[k].data(), bodies[k].size());
                if (v.verdict != alone[k].verdict || v.outcome.score != alone[k].outcome.score ||
                    v.outcome.frames != alone[k].outcome.frames) {
                    // Each thread writes only its own counter, so threads never write to a shared
                    // value.
                    ++mismatches[size_t(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

}  // namespace
