// Replays recorded by earlier builds (kept_replays/, with what they re-play
// to) must re-play to exactly the same outcome now: a move of code that
// changes one frame of one game silently breaks every ranked replay in the
// field. A change of the rules on purpose raises their version; the replays
// of the old version whose game the change would end otherwise are then
// refused, never re-played differently.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "play/replay.h"
#include "rules/verify.h"

namespace {

struct Kept {
    std::string file;
    std::string verdict;
    int score, frames, playFrames, ended, abandoned, unread;
};

std::string Folder() { return std::string(KORVA_RULES_FIXTURES) + "/kept_replays/"; }

std::vector<Kept> Index() {
    std::ifstream in(Folder() + "index.txt");
    std::vector<Kept> all;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Kept k;
        fields >> k.file >> k.verdict >> k.score >> k.frames >> k.playFrames >> k.ended >> k.abandoned >> k.unread;
        if (fields) all.push_back(k);
    }
    return all;
}

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KeptReplays, ReplayToTheOutcomesTheyHadWhenRecorded) {
    const std::vector<Kept> kept = Index();
    ASSERT_GE(kept.size(), 16u) << "the fixture's index is missing or cut short";
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.file);
        const std::vector<unsigned char> body = Bytes(Folder() + k.file);
        ASSERT_GT(body.size(), SCORE_RECORD_SIZE);
        const Verification v = VerifyScoreBody(body.data(), body.size());
        EXPECT_EQ(v.verdict == Verdict::Verified ? "verified" : "did-not-end", k.verdict) << VerdictText(v.verdict);
        Replay replay;
        ASSERT_EQ(DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay),
                  ReplayError::None);
        const ReplayOutcome run = RunReplay(replay);
        EXPECT_EQ(run.score, k.score);
        EXPECT_EQ(run.frames, k.frames);
        EXPECT_EQ(run.playFrames, k.playFrames);
        EXPECT_EQ(run.ended ? 1 : 0, k.ended);
        EXPECT_EQ(run.abandoned ? 1 : 0, k.abandoned);
        EXPECT_EQ(run.unreadEvents ? 1 : 0, k.unread);
    }
}

// rules1/ holds every kept game as recorded under version 1. Version 2 changed
// one ending only: a Respect board left without pairs is held two seconds.
// Those four games are refused; every other one (all of Standard, Respect
// games that ran out of time or were left) re-plays and verifies as before,
// so a player's kept best-standard.kvr stays watchable.
TEST(KeptReplays, EarlierRulesReplayUnlessTheirEndingChanged) {
    int refused = 0, replayed = 0;
    for (const Kept& k : Index()) {
        const std::vector<unsigned char> body = Bytes(Folder() + "rules1/" + k.file);
        ASSERT_GT(body.size(), SCORE_RECORD_SIZE) << "rules1/" << k.file << " is missing";
        SCOPED_TRACE("rules1/" + k.file);
        Replay replay;
        ASSERT_EQ(DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay),
                  ReplayError::None);
        ASSERT_EQ(replay.rulesVersion, 1);
        const Verification v = VerifyScoreBody(body.data(), body.size());
        const bool noPairsEnding = replay.mode == MODE_RESPECT && k.verdict == "verified" && k.playFrames < GAME_FRAMES;
        if (noPairsEnding) {
            ++refused;
            EXPECT_EQ(v.verdict, Verdict::BadReplay);
            EXPECT_EQ(v.replayError, ReplayError::OtherRules);
            EXPECT_TRUE(v.outcome.endingChanged);
            EXPECT_TRUE(ReplayMayEndChanged(replay)) << "the game's own playback must refuse it too";
            continue;
        }
        ++replayed;
        EXPECT_FALSE(ReplayMayEndChanged(replay)) << "the game's own playback must take it";
        EXPECT_EQ(v.verdict == Verdict::Verified ? "verified" : "did-not-end", k.verdict) << VerdictText(v.verdict);
        const ReplayOutcome run = RunReplay(replay);
        EXPECT_FALSE(run.endingChanged);
        EXPECT_EQ(run.score, k.score);
        EXPECT_EQ(run.frames, k.frames);
        EXPECT_EQ(run.playFrames, k.playFrames);
        EXPECT_EQ(run.abandoned ? 1 : 0, k.abandoned);
    }
    EXPECT_EQ(refused, 4) << "the four Respect games that ended without pairs";
    EXPECT_EQ(replayed, 12);
}

TEST(KeptReplays, RulesNewerOrOlderThanAnyGameAreRefused) {
    std::vector<unsigned char> body = Bytes(Folder() + "rules1/game-m0-c0-e7.body");
    ASSERT_GT(body.size(), SCORE_RECORD_SIZE + 8);
    for (const uint8_t version : {uint8_t(0), uint8_t(REPLAY_RULES_VERSION + 1)}) {
        std::vector<unsigned char> replay(body.begin() + SCORE_RECORD_SIZE, body.end());
        replay[5] = version;
        const uint32_t crc = Crc32(replay.data(), replay.size() - 4);
        for (int k = 0; k < 4; ++k) replay[replay.size() - 4 + k] = uint8_t(crc >> (8 * k));
        Replay out;
        EXPECT_EQ(DecodeReplay(replay.data(), replay.size(), out), ReplayError::OtherRules) << int(version);
    }
}

}  // namespace
