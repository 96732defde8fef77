// A ranked game's end is committed at once, in the background, before any
// button: the ticket, the record and the SHA-256 of the very body replay.cgi
// will get, signed with the player's key. A busy server is asked again (no
// sooner than its Retry-After) until the slack runs out; the replay goes
// only once the commitment is accepted, and a game whose commitment never
// got through says it is unranked.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "front/commitment.h"
#include "front/gameover.h"
#include "tests/front/ranked_game_support.h"

namespace {

using namespace fronttest;

class Commitment : public RankedGame {
protected:
    void TearDown() override {
        ForgetCommitments();
        RankedGame::TearDown();
    }
    std::string RegisterLine(int line) {
        return ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y + 28 * line, 14);
    }
};

TEST_F(Commitment, SentOnceAtGameOverNamingTheReplayThatFollows) {
    OpenStartPageWithTicket();
    PlayRankedGameToItsEnd();
    const std::string ticket(reinterpret_cast<const char*>(CurrentGameTicket()), kTicketBytes);
    ASSERT_TRUE(RunUntil([&] { return !PostsTo(kCommitPath).empty(); }));
    RunFrames(60);
    const std::vector<Post> commits = PostsTo(kCommitPath);
    ASSERT_EQ(commits.size(), 1u) << "once, with no button pressed";
    EXPECT_TRUE(PostsTo(REPLAY_PATH).empty());
    EXPECT_TRUE(GetsTo(REGISTER_PATH).empty());

    const std::string& c = commits[0].body;
    ASSERT_EQ(c.size(), 231u);
    EXPECT_EQ(c.substr(0, 4), "KVC1");
    EXPECT_EQ(c.substr(4, kTicketBytes), ticket);
    const ScoreRecord record = UnpackScoreRecord(reinterpret_cast<const uint8_t*>(c.data()) + 4 + kTicketBytes);
    EXPECT_STREQ(record.name, globals.playerName.c_str());
    EXPECT_EQ(record.score, 40);
    EXPECT_EQ(record.mode, MODE_RESPECT);
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.data());
    EXPECT_EQ(crypto_sign_verify_detached(bytes + 167, bytes, 167, CurrentPlayerKey().publicKey), 0)
        << "signed by the ticket's key over everything before the signature";

    // REGISTER long after: the registration carries the committed record,
    // and the replay is the very body whose hash was committed.
    RunFrames(600);
    ClickOn(REGISTER_BUTTON_RECT);
    const std::vector<std::string> registers = GetsTo(REGISTER_PATH);
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].substr(registers[0].size() - 24), ScoreRecordText(bytes + 4 + kTicketBytes));
    const std::vector<Post> replays = PostsTo(REPLAY_PATH);
    ASSERT_EQ(replays.size(), 1u);
    uint8_t digest[32];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(replays[0].body.data()), replays[0].body.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest), 32), c.substr(4 + kTicketBytes + 18, 32));
    EXPECT_EQ(replays[0].body.substr(0, 18), c.substr(4 + kTicketBytes, 18));
    EXPECT_EQ(PostsTo(kCommitPath).size(), 1u);
}

TEST_F(Commitment, ABusyServerIsAskedAgainAndTheReplayWaitsForIt) {
    postAnswers = {{503, "later\n", 4}, {0, "", 0}};  // then "ok"
    OpenStartPageWithTicket();
    PlayRankedGameToItsEnd();
    // REGISTER while the commitment is still refused: the registration goes,
    // the replay waits for the commitment.
    ASSERT_TRUE(RunUntil([&] { return PostsTo(kCommitPath).size() == 1; }));
    RunFrames(2);
    ClickOn(REGISTER_BUTTON_RECT);
    EXPECT_EQ(GetsTo(REGISTER_PATH).size(), 1u);
    EXPECT_TRUE(PostsTo(REPLAY_PATH).empty()) << "not before its commitment is accepted";

    std::vector<int64_t> attempts = {globals.frameCount};
    size_t seen = 1;
    ASSERT_TRUE(RunUntil(
        [&] {
            const size_t n = PostsTo(kCommitPath).size();
            if (n != seen) {
                seen = n;
                attempts.push_back(globals.frameCount);
                EXPECT_TRUE(PostsTo(REPLAY_PATH).empty()) << "attempt " << n;
            }
            return n == 3;
        },
        30));
    EXPECT_GE(attempts[1] - attempts[0], 4 * 60 - 4) << "Retry-After honoured";
    EXPECT_GE(attempts[2] - attempts[1], kCommitRetryFrames - 2) << "a few seconds apart";
    const std::vector<Post> commits = PostsTo(kCommitPath);
    EXPECT_EQ(commits[0].body, commits[2].body) << "the same commitment each time";
    ASSERT_TRUE(RunUntil([&] { return PostsTo(REPLAY_PATH).size() == 1; }));
    EXPECT_TRUE(RunUntil([&] { return globals.gameover->CurrentRegisterResult() == RegisterResult::Verified; }));
}

TEST_F(Commitment, GivenUpAfterTheSlackTheGameSaysItIsUnranked) {
    postAnswers.assign(100, HttpPostAnswer{503, "later\n", 0});
    OpenStartPageWithTicket();
    PlayRankedGameToItsEnd();
    ASSERT_TRUE(RunUntil([&] { return PostsTo(kCommitPath).size() == 2; }));
    clock += kCommitSlackSeconds + 1;
    RunFrames(kCommitRetryFrames + 2);
    RunFrames(GAMEOVER_FADE_FRAMES);
    const size_t tried = PostsTo(kCommitPath).size();
    EXPECT_LE(tried, 3u);
    RunFrames(kCommitRetryFrames * 3);
    EXPECT_EQ(PostsTo(kCommitPath).size(), tried) << "no attempt after the slack";
    EXPECT_TRUE(globals.gameover->CommitFailed());
    EXPECT_EQ(RegisterLine(0), "Unconfirmed:");
    EXPECT_EQ(RegisterLine(1), "game unranked");

    // The registration still goes; the replay, which the server would
    // refuse, does not.
    ClickOn(REGISTER_BUTTON_RECT);
    RunFrames(30);
    EXPECT_EQ(GetsTo(REGISTER_PATH).size(), 1u);
    EXPECT_TRUE(PostsTo(REPLAY_PATH).empty());
    EXPECT_EQ(RegisterLine(0), "Score sent.");
    EXPECT_EQ(RegisterLine(1), "game unranked");
}

// A ticket dealt before the commitment is on file would void the game.
TEST_F(Commitment, NoTicketIsAskedForWhileItIsBeingSent) {
    postAnswers.assign(2, HttpPostAnswer{503, "later\n", 0});
    OpenStartPageWithTicket();
    PlayRankedGameToItsEnd();
    ASSERT_TRUE(RunUntil([&] { return PostsTo(kCommitPath).size() == 1; }));
    const size_t asked = GetsTo(TICKET_PATH).size();
    Press(10, 470, 2);  // back to the title, and on to the New Game page
    RunFrames(TITLE_INTRO_FRAMES + 1);
    ClickOn(MenuEntryRect(0));
    ASSERT_EQ(globals.title->page, TITLE_START);
    RunFrames(kCommitRetryFrames / 2);
    EXPECT_EQ(GetsTo(TICKET_PATH).size(), asked);
    ASSERT_TRUE(RunUntil([&] { return PostsTo(kCommitPath).size() == 3; }, 30));
    EXPECT_TRUE(RunUntil([&] { return GetsTo(TICKET_PATH).size() > asked; })) << "asked once it is on file";
}

TEST_F(Commitment, ARefusalIsFinal) {
    for (const HttpPostAnswer& refusal : {HttpPostAnswer{403, "late\n", 0}, HttpPostAnswer{409, "committed\n", 0},
                                          HttpPostAnswer{400, "bad signature\n", 0}}) {
        SCOPED_TRACE(refusal.body);
        {
            std::lock_guard<std::mutex> hold(lock);
            posts.clear();
            postAnswers = {refusal};
        }
        OpenStartPageWithTicket();
        PlayRankedGameToItsEnd();
        ASSERT_TRUE(RunUntil([&] { return globals.gameover->CommitFailed(); }));
        RunFrames(kCommitRetryFrames * 2);
        EXPECT_EQ(PostsTo(kCommitPath).size(), 1u);
    }
}

TEST_F(Commitment, AnUnrankedGameCommitsNothing) {
    StartToTitle();
    settings.rankingServer = "http://ranking.test";
    ticketText = "";  // the server deals no ticket
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES + 1);
    ClickOn(MenuEntryRect(0));
    RunFrames(30);
    ASSERT_FALSE(TicketInHand());
    ClickOn(ModeOptionRect(MODE_RESPECT));
    Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, 1);
    ASSERT_EQ(CurrentGameTicket(), nullptr);
    globals.game->player.score = 10;
    globals.scene = SCENE_GAMEOVER;
    RunFrames(120);
    EXPECT_TRUE(PostsTo(kCommitPath).empty());
    EXPECT_FALSE(globals.gameover->CommitFailed());
}

}  // namespace
