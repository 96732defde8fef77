// The presses a hand can make: a release between two presses of one button,
// and no faster than the documented rate over any window.
#include <gtest/gtest.h>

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
        {"left, a frame up, left", {{10, REPLAY_LEFT}, {12, REPLAY_LEFT}}, PressVerdict::Human},
        // The limit exactly, and one press more inside the same window.
        {"24 in 180 frames", Steady(7, 24), PressVerdict::Human},
        {"25 in 169 frames", Steady(7, 25), PressVerdict::TooFast},
        {"every other frame for a whole game", Steady(2, 2000), PressVerdict::TooFast},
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
    EXPECT_EQ(JudgePresses(WithPresses(late)).verdict, PressVerdict::TooFast);
}

TEST(PressRules, KeepsCountAndShortestInterval) {
    const PressSummary s = JudgePresses(
        WithPresses({{5, REPLAY_ESCAPE}, {10, REPLAY_LEFT}, {40, REPLAY_LEFT}, {43, REPLAY_RIGHT}, {90, REPLAY_LEFT}}));
    EXPECT_EQ(s.presses, 4) << "Escape is not a press on the board";
    EXPECT_EQ(s.shortestInterval, 3);
    EXPECT_EQ(JudgePresses(WithPresses({{7, REPLAY_LEFT}})).shortestInterval, 0);
    // The suite's own honest player passes.
    const HeadlessGame game = PlayHeadless(31337u, 0, 0);
    Replay replay;
    ASSERT_EQ(DecodeReplay(game.replay.data(), game.replay.size(), replay), ReplayError::None);
    const PressSummary honest = JudgePresses(replay);
    EXPECT_EQ(honest.verdict, PressVerdict::Human);
    EXPECT_EQ(honest.presses, int(replay.events.size())) << "no Escape in a finished game";
}

}  // namespace
