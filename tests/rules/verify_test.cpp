// The verifier re-plays games with the real rules: honest games verify,
// tampered ones do not.
#include <gtest/gtest.h>

#include <vector>

#include "play/replay.h"
#include "rules/verify.h"
#include "tests/rules/headless_player.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Score record bytes, then replay bytes: one request body in the layout the endpoint receives.
Bytes Body(const Bytes& record, const Bytes& replay) {
    Bytes body = record;
    body.insert(body.end(), replay.begin(), replay.end());
    return body;
}

// VerifyScoreBody takes the whole body as one contiguous buffer.
Verification Check(const Bytes& record, const Bytes& replay) {
    const Bytes body = Body(record, replay);
    return VerifyScoreBody(body.data(), body.size());
}

// EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value; a
// failed decode is reported, and the test carries on with whatever the Replay holds.
Replay Decoded(const Bytes& bytes) {
    Replay replay;
    EXPECT_EQ(DecodeReplay(bytes.data(), bytes.size(), replay), ReplayError::None);
    return replay;
}

// Re-encoding an edited Replay gives it a correct checksum, so the verifier judges its content,
// not its damage.
Bytes Encoded(const Replay& replay) {
    Bytes out;
    EncodeReplay(replay, out);
    return out;
}

// One game per mode and character, played once for the whole file.
struct Game {
    // played holds the score, frame count and replay bytes that PlayHeadless produced for this
    // mode and character.
    int mode, character;
    HeadlessGame played;
};
const std::vector<Game>& Games() {
    // Played once, on first use. The index is 2 × mode + character, which the tests below rely on:
    // 0 is Standard with character 0, 1 Standard with character 1, 2 Respect with character 0.
    // Each pair gets its own seed and so its own deal.
    static const std::vector<Game> games = [] {
        std::vector<Game> all;
        for (int mode = 0; mode < 2; ++mode)
            for (int character = 0; character < 2; ++character)
                all.push_back({mode, character, PlayHeadless(1000u + 10u * mode + character, mode, character)});
        return all;
    }();
    return games;
}

Bytes HonestRecord(const Game& g) {
    // 1000 frames before the deal (PlayHeadless's start), the game, then some
    // frames on the game-over screen before REGISTER.
    return ScoreRecordBytes("tester", g.played.score, 1000u + g.played.frames + 37u, g.character, g.mode);
}

TEST(Verifier, HonestGamesVerifyWithTheirOwnScoreAndFrames) {
    for (const Game& g : Games()) {
        SCOPED_TRACE("mode " + std::to_string(g.mode) + " character " + std::to_string(g.character));
        // A nonzero score, so the score comparisons below can tell a change from none.
        ASSERT_GT(g.played.score, 0);
        const Verification v = Check(HonestRecord(g), g.played.replay);
        EXPECT_EQ(v.verdict, Verdict::Verified) << VerdictText(v.verdict) << " / " << ReplayErrorText(v.replayError);
        EXPECT_EQ(v.outcome.score, g.played.score);
        // outcome.frames is the game's own length, without the 1000 lead-in and 37 trailing frames
        // the record adds.
        EXPECT_EQ(v.outcome.frames, g.played.frames);
        // The frame count at REGISTER can be no earlier than the game over.
        const Bytes early = ScoreRecordBytes("tester", g.played.score, 1000u + g.played.frames - 1u,
                                             g.character, g.mode);
        EXPECT_EQ(Check(early, g.played.replay).verdict, Verdict::FrameMismatch);
        // The same replay verifies again: no state leaks between re-plays.
        EXPECT_EQ(Check(HonestRecord(g), g.played.replay).verdict, Verdict::Verified);
    }
}

TEST(Verifier, TamperedGamesAreRefused) {
    const Game& standard = Games()[0];  // Standard, Ivo
    const Game& pellar = Games()[1];    // Standard, Pellar
    const Bytes record = HonestRecord(standard);
    const Bytes& replay = standard.played.replay;

    struct Case {
        const char* name;
        Bytes record;
        Bytes replay;
        Verdict expected;
    };
    std::vector<Case> cases;

    Bytes raised = record;
    // Flipping bit 0x40 of byte 8 changes the record's score, while re-playing the replay still
    // produces the old one.
    raised[8] ^= 0x40;  // score in the record
    cases.push_back({"record's score edited", raised, replay, Verdict::ScoreMismatch});

    Replay both = Decoded(replay);
    // Raising the replay's own score claim to match the record does not help: the presses,
    // re-played, still produce the old score.
    both.score += 640;  // replay's claim raised to match an edited record
    Bytes bothRecord = ScoreRecordBytes("tester", both.score, 1000u + standard.played.frames, 0, 0);
    cases.push_back({"score edited in record and replay", bothRecord, Encoded(both), Verdict::ScoreMismatch});

    Replay moved = Decoded(replay);
    for (ReplayEvent& e : moved.events) {
        // Moves only the first left press after frame 600, shifting its column by 7; % 18 wraps it
        // so it stays on the 18-column board.
        if (e.kind == REPLAY_LEFT && e.frame > 600) {
            e.column = static_cast<int8_t>((e.column + 7) % 18);
            break;
        }
    }
    cases.push_back({"one click moved", record, Encoded(moved), Verdict::ScoreMismatch});

    Replay cut = Decoded(replay);
    // Keeps the first half of the events; playFrames stays as it was.
    cut.events.resize(cut.events.size() / 2);
    cases.push_back({"second half of the clicks cut", record, Encoded(cut), Verdict::ScoreMismatch});

    Replay shortened = Decoded(replay);
    // Ends the game one frame after its last press, so its frame count falls short of what the
    // record reports.
    shortened.playFrames = static_cast<uint16_t>(shortened.events.back().frame + 1);
    cases.push_back({"frames cut after the last click", record, Encoded(shortened), Verdict::FrameMismatch});

    Replay otherDeal = Decoded(replay);
    // One flipped bit of one random word deals a different board, so the same presses score
    // differently.
    otherDeal.randomWords[2] ^= 1;
    cases.push_back({"another deal", record, Encoded(otherDeal), Verdict::ScoreMismatch});

    Bytes asRespect = record;
    // Byte 17 is the record's mode; the replay, still Standard, now disagrees with it.
    asRespect[17] = 1;
    cases.push_back({"Standard game registered as Respect", asRespect, replay, Verdict::WrongGame});

    Replay relabelled = Decoded(pellar.played.replay);
    relabelled.character = 0;  // Pellar's game claimed as Ivo's
    Bytes ivoRecord = HonestRecord(pellar);
    // Byte 16 is the record's character; record and replay both claim character 0, so only the
    // re-play's score can expose the swap.
    ivoRecord[16] = 0;
    cases.push_back({"Pellar game relabelled Ivo", ivoRecord, Encoded(relabelled), Verdict::ScoreMismatch});

    // The character 1 game's replay under the character 0 record: the two disagree about which
    // game this is.
    cases.push_back({"another game's replay", record, pellar.played.replay, Verdict::WrongGame});

    Bytes noReplay = record;
    cases.push_back({"record alone", noReplay, {}, Verdict::BadReplay});
    // Ten bytes are fewer than a whole score record.
    cases.push_back({"short record", Bytes(10, 0), {}, Verdict::BadRecord});

    for (const Case& c : cases) {
        const Verification v = Check(c.record, c.replay);
        EXPECT_EQ(v.verdict, c.expected) << c.name << ": " << VerdictText(v.verdict);
    }
}

TEST(Verifier, AbandonedGamesAndLatePressesAreNotScores) {
    const Game& g = Games()[2];  // Respect
    Replay abandoned = Decoded(g.played.replay);
    // at is the frame of the middle event; every press from that frame on is dropped and an Escape
    // put in its place.
    const int at = abandoned.events[abandoned.events.size() / 2].frame;
    while (abandoned.events.back().frame >= at) abandoned.events.pop_back();
    abandoned.events.push_back({static_cast<uint16_t>(at), REPLAY_ESCAPE, 0, 0});
    abandoned.ending = REPLAY_ABANDONED;
    // Play ends right after the Escape, which the decoder requires to fall in the last frame.
    abandoned.playFrames = static_cast<uint16_t>(at + 1);
    const ReplayOutcome run = RunReplay(abandoned);
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.abandoned);
    EXPECT_EQ(run.playFrames, at + 1);
    // The run reports an abandoned game, and the verifier, given an honest record, answers
    // DidNotEnd rather than checking any score.
    EXPECT_EQ(Check(HonestRecord(g), Encoded(abandoned)).verdict, Verdict::DidNotEnd);
}

TEST(Verifier, ReplayRunsAtMostOneGame) {
    // No presses at all: the game still ends after its 4,864 frames.
    Replay idle;
    idle.playFrames = REPLAY_PLAY_FRAMES;
    idle.randomWords[3] = 1;
    const ReplayOutcome run = RunReplay(idle);
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.abandoned);
    // With no presses the run still lasts the full REPLAY_MAX_FRAMES and scores 0.
    EXPECT_EQ(run.frames, REPLAY_MAX_FRAMES);
    EXPECT_EQ(run.score, 0);
    // The generator's stuck state is refused before any deal is tried.
    idle.randomWords[3] = 0;
    // RunReplay refuses to deal from this state, yet the encoder writes it out regardless; on
    // reading it back the decoder turns it away as BadHeader.
    EXPECT_FALSE(RunReplay(idle).ended);
    Bytes bytes = Encoded(idle);
    EXPECT_EQ(DecodeReplay(bytes.data(), bytes.size(), idle), ReplayError::BadHeader);
}

}  // namespace
