// Replays recorded before the rules were moved onto a state they are given
// (kept_replays/, with what they re-played to then) must re-play to exactly
// the same outcome now: a move of code that changes one frame of one game
// silently breaks every ranked replay in the field.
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

}  // namespace
