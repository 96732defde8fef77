// replays/: the newest 20 games stay, numbered in order; the best finished
// game of each mode is kept apart; abandoned games are kept but never best and
// never sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths.h"
#include "play/replay.h"
#include "front/replay_files.h"
#include "tests/support/harness.h"

namespace {

std::vector<unsigned char> ReplayScoring(int32_t score, int mode, bool finished) {
    Replay r;
    r.mode = static_cast<uint8_t>(mode);
    r.randomWords[0] = 9;
    r.playFrames = finished ? 4620 : 11;
    r.score = score;
    if (!finished) {
        r.ending = REPLAY_ABANDONED;
        r.events.push_back({10, REPLAY_ESCAPE, 0, 0});
    }
    std::vector<unsigned char> bytes;
    EncodeReplay(r, bytes);
    return bytes;
}

std::string AsText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ReplayFiles, KeepsTheNewestTwentyAndEachModesBest) {
    test::ScratchFolder folder;
    ForgetLastReplay();
    EXPECT_EQ(ReplayFolder(), PlayerDataFile("replays")) << "beside save.dat";
    const int32_t scores[] = {500, 900, 300, 900, 1200};
    for (int game = 1; game <= 23; ++game) {
        const int32_t score = scores[game % 5] + game;
        ASSERT_TRUE(KeepReplay(ReplayScoring(score, game % 2, true), true, game % 2, score));
    }
    for (int game = 1; game <= 23; ++game) {
        char name[40];
        std::snprintf(name, sizeof name, "replays/game-%06d.kvr", game);
        EXPECT_EQ(folder.Exists(name), game > 3) << name;
    }
    // The best of each mode: games 14 (Standard) and 19 (Respect), both at 1200 + game.
    EXPECT_EQ(folder.Read("replays/best-standard.kvr"), AsText(ReplayScoring(1214, 0, true)));
    EXPECT_EQ(folder.Read("replays/best-respect.kvr"), AsText(ReplayScoring(1219, 1, true)));
    EXPECT_EQ(AsText(LastFinishedReplay()), AsText(ReplayScoring(900 + 23, 1, true)));

    // An abandoned game is numbered like any other, but is neither best nor sent.
    ASSERT_TRUE(KeepReplay(ReplayScoring(99999, 0, false), false, 0, 99999));
    EXPECT_TRUE(folder.Exists("replays/game-000024.kvr"));
    EXPECT_FALSE(folder.Exists("replays/game-000004.kvr"));
    EXPECT_EQ(folder.Read("replays/best-standard.kvr"), AsText(ReplayScoring(1214, 0, true)));
    EXPECT_TRUE(LastFinishedReplay().empty());

    // A damaged best file is replaced by the next finished game of its mode.
    folder.Write("replays/best-respect.kvr", "garbage");
    ASSERT_TRUE(KeepReplay(ReplayScoring(5, 1, true), true, 1, 5));
    EXPECT_EQ(folder.Read("replays/best-respect.kvr"), AsText(ReplayScoring(5, 1, true)));
    // Other files in the folder are left alone.
    folder.Write("replays/notes.txt", "mine");
    ASSERT_TRUE(KeepReplay(ReplayScoring(6, 1, true), true, 1, 6));
    EXPECT_EQ(folder.Read("replays/notes.txt"), "mine");
    ForgetLastReplay();
}

}  // namespace
