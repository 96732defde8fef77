// Replays recorded by earlier builds (kept_replays/, with what they re-play
// to) must re-play to exactly the same outcome now: a move of code that
// changes one frame of one game silently breaks every ranked replay in the
// field. A change of the rules on purpose raises their version, and the
// replays of the old version are then refused, never re-played differently.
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

TEST(KeptReplays, ThoseOfEarlierRulesAreRefusedNotReplayed) {
    // Respect games that ended with no pairs left: these rules end them two
    // seconds later, so re-playing them would give other frame counts.
    int refused = 0;
    for (const Kept& k : Index()) {
        const std::vector<unsigned char> body = Bytes(Folder() + "rules1/" + k.file);
        if (body.empty()) continue;
        SCOPED_TRACE(k.file);
        ++refused;
        ASSERT_GT(body.size(), SCORE_RECORD_SIZE);
        const Verification v = VerifyScoreBody(body.data(), body.size());
        EXPECT_EQ(v.verdict, Verdict::BadReplay);
        EXPECT_EQ(v.replayError, ReplayError::OtherRules);
        Replay replay;
        EXPECT_EQ(DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay),
                  ReplayError::OtherRules);
    }
    EXPECT_EQ(refused, 4) << "rules1/ holds the four Respect games of the old rules";
}

}  // namespace
