// replay.cgi's verdict on whole request bodies: an honest game marks its
// record verified; anything else is 400 (or 413) with a log line and marks
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/replay_endpoint.h"
#include "tests/rules/headless_player.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bundles a played game with the request body made from it: an 18-byte score record followed
// directly by the game's replay bytes, the layout HandleReplayPost reads.
struct Played {
    HeadlessGame game;
    Bytes body;
};

const Played& Respect() {
    // The game is played once, on the first call, and shared by both tests; the refusal cases copy
    // the body before editing it, so the shared bytes stay honest.
    static const Played played = [] {
        Played p;
        p.game = PlayHeadless(31337u, 1, 1);
        // The record's frame count adds a 5000-frame lead-in to the game's own frames, so REGISTER
        // is never earlier than the game over.
        p.body = ScoreRecordBytes("alice", p.game.score, 5000u + p.game.frames, 1, 1);
        p.body.insert(p.body.end(), p.game.replay.begin(), p.game.replay.end());
        return p;
    }();
    return played;
}

TEST(ReplayEndpoint, HonestGameMarksItsRecordVerified) {
    const Played& p = Respect();
    const ReplayPostAnswer answer = HandleReplayPost(p.body.data(), p.body.size());
    EXPECT_EQ(answer.status, 200) << answer.log;
    EXPECT_TRUE(answer.markVerified);
    EXPECT_STREQ(answer.record.name, "alice");
    EXPECT_EQ(answer.record.score, p.game.score);
    EXPECT_EQ(answer.record.mode, 1);
    // Only a refusal writes a log line; an accepted body leaves the log empty.
    EXPECT_TRUE(answer.log.empty());
}

TEST(ReplayEndpoint, RefusalsMarkNothingAndAreLogged) {
    const Played& p = Respect();
    struct Case {
        const char* name;
        Bytes body;
        int status;
        const char* logged;
    };
    Bytes raised = p.body;
    // Byte 8 lies in the record's score; adding 10 (wrapping modulo 256) leaves the replay
    // untouched, so the re-played score no longer matches the claim.
    raised[8] = static_cast<unsigned char>(raised[8] + 10);
    Bytes badName = p.body;
    badName[0] = '<';
    Bytes asStandard = p.body;
    // Byte 17 holds the record's mode; 0 claims Standard while the replay was played in Respect.
    asStandard[17] = 0;
    Bytes cut = p.body;
    // Dropping the last 7 bytes removes the checksum and part of the replay behind it.
    cut.resize(cut.size() - 7);
    Bytes huge = p.body;
    // Zero padding to one byte past REPLAY_BODY_MAX must give 413 whatever the bytes say.
    huge.resize(REPLAY_BODY_MAX + 1, 0);
    const Case cases[] = {
        {"score raised", raised, 400, "score does not match"},
        {"name the register decoder refuses", badName, 400, "bad score record"},
        {"Respect game registered as Standard", asStandard, 400, "another mode"},
        {"replay cut short", cut, 400, "bad replay"},
        {"record alone (a forged register.cgi has no replay)", Bytes(p.body.begin(), p.body.begin() + 18), 400,
         "bad replay"},
        {"nothing", {}, 400, "no score record"},
        {"over 16 KiB", huge, 413, "body too large"},
    };
    for (const Case& c : cases) {
        const ReplayPostAnswer answer = HandleReplayPost(c.body.data(), c.body.size());
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_FALSE(answer.markVerified) << c.name;
        // Each refusal must name its reason, and on a single line: a newline anywhere in the log
        // fails the next check.
        EXPECT_NE(answer.log.find(c.logged), std::string::npos) << c.name << ": " << answer.log;
        EXPECT_EQ(answer.log.find('\n'), std::string::npos) << "one line: " << c.name;
    }
}

}  // namespace
