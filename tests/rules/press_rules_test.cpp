// The presses a hand can make: a release between two presses of one button,
// and no faster than the documented rate over any window.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "rules/press_rules.h"
#include "tests/rules/headless_player.h"

namespace {

Replay WithPresses(const std::vector<std::pair<int, uint8_t>>& presses) {
    Replay r;
    r.playFrames = REPLAY_PLAY_FRAMES;
    for (const auto& [frame, kind] : presses) r.events.push_back(ReplayEvent{uint16_t(frame), kind, 1, 1});
    return r;
}

// Evenly spaced left presses, `every` frames apart, `count` of them.
std::vector<std::pair<int, uint8_t>> Steady(int every, int count, int from = 0) {
    std::vector<std::pair<int, uint8_t>> out;
    for (int k = 0; k < count; ++k) out.emplace_back(from + k * every, REPLAY_LEFT);
    return out;
}

TEST(PressRules, RefusesWhatNoHandMakes) {
    const struct {
        const char* what;
        std::vector<std::pair<int, uint8_t>> presses;
        PressVerdict verdict;
    } cases[] = {
        {"left in two consecutive frames", {{10, REPLAY_LEFT}, {11, REPLAY_LEFT}}, PressVerdict::SameButtonNextFrame},
        {"right then right again", {{10, REPLAY_RIGHT}, {11, REPLAY_RIGHT}}, PressVerdict::SameButtonNextFrame},
        {"left and right in one frame", {{10, REPLAY_LEFT}, {10, REPLAY_RIGHT}}, PressVerdict::Human},
        {"left, a frame up, left", {{10, REPLAY_LEFT}, {12, REPLAY_LEFT}}, PressVerdict::TooFarTooSoon},
        {"left, three frames up, left", {{10, REPLAY_LEFT}, {14, REPLAY_LEFT}}, PressVerdict::Human},
        // The limit exactly, and one press more inside the same window.
        {"24 in 180 frames", Steady(7, 24), PressVerdict::Human},
        {"25 in 169 frames", Steady(7, 25), PressVerdict::TooFast},
        {"every other frame for a whole game", Steady(2, 2000), PressVerdict::TooFarTooSoon},
        {"eight a second for the whole game", Steady(8, 570), PressVerdict::Human},
    };
    for (const auto& c : cases) {
        const PressSummary s = JudgePresses(WithPresses(c.presses));
        EXPECT_EQ(s.verdict, c.verdict) << c.what;
        EXPECT_EQ(s.presses, int(c.presses.size())) << c.what;
    }
    // A burst later in a game is caught as well as one at its start.
    auto late = Steady(30, 40);
    const auto burst = Steady(3, 25, 1500);
    late.insert(late.end(), burst.begin(), burst.end());
    EXPECT_NE(JudgePresses(WithPresses(late)).verdict, PressVerdict::Human);
}

// Presses at cells: (frame, column, row), all left.
Replay AtCells(const std::vector<std::array<int, 3>>& presses) {
    Replay r;
    r.playFrames = REPLAY_PLAY_FRAMES;
    for (const auto& p : presses) r.events.push_back(ReplayEvent{uint16_t(p[0]), REPLAY_LEFT, int8_t(p[1]), int8_t(p[2])});
    return r;
}

// A hand's pace across the board: the pointer's travel takes time, by the
// mouse or by the key cursor, whichever is quicker.
TEST(PressRules, TheTimeBetweenClicksGrowsWithTheirDistance) {
    std::vector<std::array<int, 3>> burst;
    for (int k = 0; k < 24; ++k) burst.push_back({100 + 2 * k, k % 2 == 0 ? 3 : 4, 5});
    std::vector<std::array<int, 3>> sameCell;
    for (int k = 0; k < 24; ++k) sameCell.push_back({100 + 2 * k, 6, 6});
    const struct {
        const char* what;
        std::vector<std::array<int, 3>> presses;
        PressVerdict verdict;
    } cases[] = {
        {"24 presses 2 frames apart on neighbouring cells", burst, PressVerdict::TooFarTooSoon},
        {"24 presses 2 frames apart on one cell", sameCell, PressVerdict::TooFarTooSoon},
        {"across the board in 3 frames", {{100, 0, 0}, {103, 17, 17}}, PressVerdict::TooFarTooSoon},
        {"across the board in 3 frames, one row", {{100, 0, 9}, {103, 17, 9}}, PressVerdict::TooFarTooSoon},
        {"across the board in half a second", {{100, 0, 0}, {130, 17, 17}}, PressVerdict::Human},
        {"the next cell 4 frames on", {{100, 4, 4}, {104, 5, 4}}, PressVerdict::Human},
        {"two cells on in 8 frames", {{100, 4, 4}, {108, 6, 4}}, PressVerdict::Human},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgePresses(AtCells(c.presses)).verdict, c.verdict) << c.what;

    // The bounds themselves: the key cursor is the quicker over a few
    // cells, the mouse over many; both grow with the distance.
    EXPECT_LT(KeyCursorFrames(0, 0, 1, 0), PointingFrames(0, 0, 1, 0));
    EXPECT_LT(PointingFrames(0, 0, 17, 17), KeyCursorFrames(0, 0, 17, 17));
    for (int d = 1; d < 17; ++d) EXPECT_LE(LeastFramesBetween(0, 0, d, 0), LeastFramesBetween(0, 0, d + 1, 0)) << d;
    EXPECT_GT(LeastFramesBetween(0, 0, 17, 17), 3);
}

// The suite's own player, at a person's pace by the mouse and by the keys,
// passes in every mode; clicking anywhere at a fixed beat does not.
TEST(PressRules, TheBotAtAPersonsPacePasses) {
    for (int mode = 0; mode < 2; ++mode) {
        for (BotPace pace : {BotPace::Mouse, BotPace::Keys}) {
            for (uint32_t seed : {1u, 2u, 3u}) {
                const HeadlessGame game = PlayHeadless(seed + 10u * uint32_t(mode), mode, 0, 12, nullptr, pace);
                Replay replay;
                ASSERT_EQ(DecodeReplay(game.replay.data(), game.replay.size(), replay), ReplayError::None);
                EXPECT_EQ(JudgePresses(replay).verdict, PressVerdict::Human) << mode << " " << int(pace) << " " << seed;
                EXPECT_GT(game.clicks, 40);
            }
        }
    }
    const HeadlessGame jumpy = PlayHeadless(1u, 0, 0, 2);
    Replay replay;
    ASSERT_EQ(DecodeReplay(jumpy.replay.data(), jumpy.replay.size(), replay), ReplayError::None);
    EXPECT_NE(JudgePresses(replay).verdict, PressVerdict::Human);
}

TEST(PressRules, KeepsCountAndShortestInterval) {
    const PressSummary s = JudgePresses(
        WithPresses({{5, REPLAY_ESCAPE}, {10, REPLAY_LEFT}, {40, REPLAY_LEFT}, {43, REPLAY_RIGHT}, {90, REPLAY_LEFT}}));
    EXPECT_EQ(s.presses, 4) << "Escape is not a press on the board";
    EXPECT_EQ(s.shortestInterval, 3);
    EXPECT_EQ(JudgePresses(WithPresses({{7, REPLAY_LEFT}})).shortestInterval, 0);
    // The suite's own honest player passes.
    const HeadlessGame game = PlayHeadless(31337u, 0, 0, 12, nullptr, BotPace::Mouse);
    Replay replay;
    ASSERT_EQ(DecodeReplay(game.replay.data(), game.replay.size(), replay), ReplayError::None);
    const PressSummary honest = JudgePresses(replay);
    EXPECT_EQ(honest.verdict, PressVerdict::Human);
    EXPECT_EQ(honest.presses, int(replay.events.size())) << "no Escape in a finished game";
}

}  // namespace
