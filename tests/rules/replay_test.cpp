// The replay format: what the recorder writes comes back whole, and the
// decoder refuses everything the game could not have written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "play/replay.h"
#include "tests/rules/headless_player.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Encodes into a fresh buffer, so each call's bytes stand alone and two encodings can be compared
// directly.
Bytes Encode(const Replay& replay) {
    Bytes out;
    EncodeReplay(replay, out);
    return out;
}

// A short hand-made Standard game: a few clicks, the special move, game over.
Replay SmallReplay() {
    // Mode 0 is Standard, the mode that allows one right press (the special move); the bad cases
    // below index into these five events, so their order matters.
    Replay r;
    r.mode = 0;
    r.character = 1;
    r.randomWords[0] = 1;
    r.randomWords[1] = 0xDEADBEEF;
    r.randomWords[2] = 7;
    r.randomWords[3] = 0xFFFFFFFF;
    r.startFrame = 123456;
    r.playFrames = 4620;
    r.score = 4321;
    // The two presses at frame 0 share one cell, as the decoder demands of buttons in one frame;
    // (17, 17) is the far corner, since column 18 is already off the board; 4619 is the last play
    // frame of a 4620-frame game.
    r.events = {{0, REPLAY_LEFT, 0, 0},   {0, REPLAY_RIGHT, 0, 0}, {31, REPLAY_LEFT, 17, 17},
                {200, REPLAY_LEFT, 9, 3}, {4619, REPLAY_LEFT, 5, 5}};
    return r;
}

// Rewrites the trailing checksum so a test reaches the check it aims at.
void Reseal(Bytes& bytes) {
    // The CRC-32 covers every byte but the last four and is written back low byte first, matching
    // what the decoder checks.
    const uint32_t crc = Crc32(bytes.data(), bytes.size() - 4);
    for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
}

// Decodes into a throwaway Replay when only the error code matters.
ReplayError DecodeBytes(const Bytes& bytes) {
    Replay out;
    return DecodeReplay(bytes.data(), bytes.size(), out);
}

TEST(ReplayFormat, RoundTripKeepsEveryField) {
    const Replay in = SmallReplay();
    const Bytes bytes = Encode(in);
    Replay out;
    ASSERT_EQ(DecodeReplay(bytes.data(), bytes.size(), out), ReplayError::None);
    EXPECT_EQ(out.mode, in.mode);
    EXPECT_EQ(out.character, in.character);
    // randomWords is a plain array, so it is compared byte for byte.
    EXPECT_EQ(0, std::memcmp(out.randomWords, in.randomWords, sizeof in.randomWords));
    EXPECT_EQ(out.startFrame, in.startFrame);
    EXPECT_EQ(out.playFrames, in.playFrames);
    EXPECT_EQ(out.score, in.score);
    ASSERT_EQ(out.events.size(), in.events.size());
    for (size_t i = 0; i < in.events.size(); ++i) {
        EXPECT_EQ(out.events[i].frame, in.events[i].frame) << i;
        EXPECT_EQ(out.events[i].kind, in.events[i].kind) << i;
        EXPECT_EQ(out.events[i].column, in.events[i].column) << i;
        EXPECT_EQ(out.events[i].row, in.events[i].row) << i;
    }
    // Same bytes again: one spelling per replay.
    EXPECT_EQ(Encode(out), bytes);
}

// A ranked game (format 2) carries its ticket and the player's signature
// between the events and the checksum; the signature covers everything
// before it. An unranked game stays format 1, as every older game is.
TEST(ReplayFormat, RankedGameCarriesItsTicketAndSignature) {
    Replay in = SmallReplay();
    const Bytes unranked = Encode(in);
    // Byte 4 holds the format version.
    EXPECT_EQ(unranked[4], REPLAY_FORMAT_UNTICKETED);
    EXPECT_EQ(ReplaySignedBytes(unranked.data(), unranked.size()), 0u) << "nothing to sign in format 1";

    in.ticketed = true;
    // A varying pattern, so a ticket byte written at the wrong offset would show in the comparison
    // below.
    for (size_t k = 0; k < REPLAY_TICKET_BYTES; ++k) in.ticket[k] = uint8_t(k * 7 + 1);
    Bytes ranked = Encode(in);
    EXPECT_EQ(ranked[4], REPLAY_FORMAT_VERSION);
    // The ranked encoding differs in size by exactly the ticket and the signature; everything else
    // takes the same bytes.
    ASSERT_EQ(ranked.size(), unranked.size() + REPLAY_TICKET_BYTES + REPLAY_SIGNATURE_BYTES);
    const size_t covered = ReplaySignedBytes(ranked.data(), ranked.size());
    // The signed span stops before the signature and the 4-byte checksum that follow it.
    EXPECT_EQ(covered, ranked.size() - REPLAY_SIGNATURE_BYTES - 4);

    uint8_t signature[REPLAY_SIGNATURE_BYTES];
    for (size_t k = 0; k < sizeof signature; ++k) signature[k] = uint8_t(255 - k);
    // SetReplaySignature writes the signature in place and renews the checksum, which is why the
    // decode just below passes without a Reseal.
    ASSERT_TRUE(SetReplaySignature(ranked, signature));
    Replay out;
    ASSERT_EQ(DecodeReplay(ranked.data(), ranked.size(), out), ReplayError::None) << "checksum renewed";
    EXPECT_TRUE(out.ticketed);
    EXPECT_EQ(std::memcmp(out.ticket, in.ticket, REPLAY_TICKET_BYTES), 0);
    EXPECT_EQ(std::memcmp(out.signature, signature, REPLAY_SIGNATURE_BYTES), 0);
    EXPECT_EQ(out.events.size(), in.events.size());
    EXPECT_EQ(out.score, in.score);
    Bytes plain(unranked);
    // On a format 1 replay it refuses and leaves every byte as it was.
    EXPECT_FALSE(SetReplaySignature(plain, signature)) << "format 1 takes no signature";
    EXPECT_EQ(plain, unranked);

    ASSERT_EQ(DecodeReplay(unranked.data(), unranked.size(), out), ReplayError::None);
    EXPECT_FALSE(out.ticketed);
    // A ranked replay without its tail is not a replay: the events would
    // run into the ticket.
    Bytes cut(ranked.begin(), ranked.end() - long(REPLAY_SIGNATURE_BYTES));
    // Resealed so the refusal comes from the missing tail, not from the checksum.
    Reseal(cut);
    EXPECT_NE(DecodeBytes(cut), ReplayError::None);
    Bytes relabelled(unranked);
    relabelled[4] = REPLAY_FORMAT_VERSION;
    Reseal(relabelled);
    // A format 1 body relabelled as ranked lacks the ticket and signature the decoder now expects
    // after the events, so it runs out of bytes.
    EXPECT_EQ(DecodeBytes(relabelled), ReplayError::TooShort);
}

TEST(ReplayFormat, RecordedGamesAreSmall) {
    for (int mode = 0; mode < 2; ++mode) {
        // Each mode gets its own seed.
        const HeadlessGame game = PlayHeadless(77u + mode, mode, 0, 8);
        Replay out;
        ASSERT_EQ(DecodeReplay(game.replay.data(), game.replay.size(), out), ReplayError::None);
        // A whole game, not a few clicks (a Respect board can end early once
        // no pair is left).
        EXPECT_GT(game.clicks, 60) << "mode " << mode;
        // A whole recorded game must fit in 2048 bytes.
        EXPECT_LE(game.replay.size(), 2048u) << "mode " << mode << ", " << game.clicks << " clicks";
    }
}

TEST(ReplayFormat, RecorderClampsAimsAndDropsWhatTheRulesCannotRead) {
    ReplayRecorder recorder;
    const uint32_t words[4] = {1, 2, 3, 4};
    // Begin starts a recording and Finish ends it, so the same recorder can start again, and a
    // second Finish has nothing to write.
    recorder.Begin(words, 0, 0, 10);
    recorder.Left(5, 18, 0);     // off the board: the rules ignore it too
    recorder.Left(5, 3, 4);
    recorder.Left(5, 3, 4);      // a second left press in one frame cannot happen
    recorder.Right(5, 3, 4);
    recorder.Right(4, 1, 1);     // back in time
    recorder.Left(4700, 1, 1);   // past the last play frame
    Bytes bytes;
    ASSERT_TRUE(recorder.Finish(REPLAY_GAME_OVER, 4620, 50, bytes));
    Replay out;
    ASSERT_EQ(DecodeReplay(bytes.data(), bytes.size(), out), ReplayError::None);
    // Of the six calls only the left and the right press at (3, 4) in frame 5 survive, the left
    // first.
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[1].kind, REPLAY_RIGHT);

    recorder.Begin(words, 0, 0, 10);
    // A right press aimed far off the board is kept but clamped into REPLAY_AIM_MIN to
    // REPLAY_AIM_MAX, whereas the left press off the board above was dropped.
    recorder.Right(0, -40, 99);
    bytes.clear();
    ASSERT_TRUE(recorder.Finish(REPLAY_GAME_OVER, 4620, 0, bytes));
    ASSERT_EQ(DecodeReplay(bytes.data(), bytes.size(), out), ReplayError::None);
    EXPECT_EQ(out.events[0].column, REPLAY_AIM_MIN);
    EXPECT_EQ(out.events[0].row, REPLAY_AIM_MAX);
    EXPECT_FALSE(recorder.Finish(REPLAY_GAME_OVER, 4620, 0, bytes)) << "nothing being recorded";
}

// One malformed input per entry: either the Replay is edited and then encoded, or the encoded
// bytes are poked; every entry below sets exactly one of the two.
struct BadCase {
    const char* name;
    void (*edit)(Replay&);   // applied before encoding (may be null)
    void (*poke)(Bytes&);    // applied to the bytes, which are then resealed (may be null)
    ReplayError expected;
};

// Every entry starts from SmallReplay and breaks one rule, so the expected error is the check it
// reaches first. In the varint cases, 0x80 marks a continuation: 0xFF 0x7F reads as 127 + 127 ×
// 128 = 16383 events, and the count 5 rewritten as 0x85 0x00 is the same number spelled with a
// needless zero byte.
const BadCase badCases[] = {
    {"unknown format version", nullptr, [](Bytes& b) { b[4] = 3; }, ReplayError::UnknownVersion},
    {"other rules", nullptr, [](Bytes& b) { b[5] = REPLAY_RULES_VERSION + 1; }, ReplayError::OtherRules},
    {"not a replay", nullptr, [](Bytes& b) { b[0] = 'X'; }, ReplayError::BadMagic},
    {"mode 2", [](Replay& r) { r.mode = 2; }, nullptr, ReplayError::BadHeader},
    {"character 2", [](Replay& r) { r.character = 2; }, nullptr, ReplayError::BadHeader},
    {"never ends", [](Replay& r) { r.playFrames = REPLAY_PLAY_FRAMES + 1; }, nullptr, ReplayError::BadHeader},
    {"no frames", [](Replay& r) { r.playFrames = 0; r.events.clear(); }, nullptr, ReplayError::BadHeader},
    {"negative score", [](Replay& r) { r.score = -5; }, nullptr, ReplayError::BadHeader},
    {"ending 2", [](Replay& r) { r.ending = 2; }, nullptr, ReplayError::BadHeader},
    {"abandoned without Escape", [](Replay& r) { r.ending = REPLAY_ABANDONED; }, nullptr, ReplayError::BadHeader},
    {"left click right of the board", [](Replay& r) { r.events[2].column = 18; }, nullptr, ReplayError::OffBoard},
    {"left click above the board", [](Replay& r) { r.events[3].row = -1; }, nullptr, ReplayError::OffBoard},
    {"aim far off the board", [](Replay& r) { r.events[1].column = 21; }, nullptr, ReplayError::OffBoard},
    {"press after the game's end", [](Replay& r) { r.playFrames = 4619; }, nullptr, ReplayError::AfterEnd},
    {"two left presses in one frame", [](Replay& r) { r.events[3].frame = 31; }, nullptr, ReplayError::OutOfOrder},
    {"two special moves", [](Replay& r) { r.events[2].kind = REPLAY_RIGHT; }, nullptr, ReplayError::BadEvent},
    {"special move in Respect", [](Replay& r) { r.mode = 1; }, nullptr, ReplayError::BadEvent},
    {"buttons of one frame at two places", [](Replay& r) { r.events[1].column = 4; }, nullptr, ReplayError::BadEvent},
    {"Escape before the last frame",
     [](Replay& r) { r.ending = REPLAY_ABANDONED; r.events.back() = {4000, REPLAY_ESCAPE, 0, 0}; },
     nullptr, ReplayError::BadEvent},
    {"bytes after the events", nullptr, [](Bytes& b) { b.insert(b.end() - 4, 0x00); }, ReplayError::TrailingBytes},
    {"event count beyond the limit", nullptr,
     [](Bytes& b) { b[REPLAY_HEADER_BYTES] = 0xFF; b.insert(b.begin() + REPLAY_HEADER_BYTES + 1, 0x7F); },
     ReplayError::TooManyEvents},
    {"event count beyond the bytes", nullptr, [](Bytes& b) { b[REPLAY_HEADER_BYTES] = 100; }, ReplayError::BadEvent},
    {"event kind 3", nullptr, [](Bytes& b) { b[REPLAY_HEADER_BYTES + 1] |= 3; }, ReplayError::BadEvent},
    {"over-long varint", nullptr,
     [](Bytes& b) { b[REPLAY_HEADER_BYTES] |= 0x80; b.insert(b.begin() + REPLAY_HEADER_BYTES + 1, 0x00); },
     ReplayError::BadEvent},
};

TEST(ReplayFormat, RefusesWhatTheGameCannotWrite) {
    for (const BadCase& c : badCases) {
        Replay replay = SmallReplay();
        // An edit happens before encoding, so the encoder writes a correct checksum itself; only
        // poked bytes need Reseal.
        if (c.edit) c.edit(replay);
        Bytes bytes = Encode(replay);
        if (c.poke) {
            c.poke(bytes);
            Reseal(bytes);
        }
        // Decodes a second time only to print the actual error's text when the expectation fails.
        EXPECT_EQ(DecodeBytes(bytes), c.expected) << c.name << ": got " << ReplayErrorText(DecodeBytes(bytes));
    }
}

TEST(ReplayFormat, RefusesDamageAndEveryCut) {
    const Bytes good = Encode(SmallReplay());
    // Every proper prefix, the empty one included, must be refused.
    for (size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + length);
        EXPECT_NE(DecodeBytes(cut), ReplayError::None) << "cut to " << length;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        Bytes flipped = good;
        // Flipping bit 0x10 of any single byte, the checksum's own bytes included, must be caught.
        flipped[at] ^= 0x10;
        EXPECT_NE(DecodeBytes(flipped), ReplayError::None) << "byte " << at;
    }
    // The good encoding padded with zeros to one byte past REPLAY_MAX_BYTES is refused for its
    // length, as TooLong rather than as a checksum or trailing-bytes error.
    Bytes huge(REPLAY_MAX_BYTES + 1, 0);
    std::memcpy(huge.data(), good.data(), good.size());
    EXPECT_EQ(DecodeBytes(huge), ReplayError::TooLong);
    Replay out;
    // A null pointer with a nonzero length is reported as TooShort.
    EXPECT_EQ(DecodeReplay(nullptr, 100, out), ReplayError::TooShort);
}

TEST(ReplayFormat, AbandonedGameEndsInItsEscapeFrame) {
    Replay r = SmallReplay();
    r.ending = REPLAY_ABANDONED;
    // The Escape at frame 200 must fall in the game's last frame, hence 201 play frames.
    r.playFrames = 201;
    // Keeps the presses at frames 0, 0, 31 and 200 and drops the one at 4619, which would now lie
    // past the end.
    r.events.resize(4);
    r.events.push_back({200, REPLAY_ESCAPE, 0, 0});
    std::swap(r.events[3], r.events[4]);  // Escape comes before the left press of its frame
    const Bytes bytes = Encode(r);
    EXPECT_EQ(DecodeBytes(bytes), ReplayError::None);
}

}  // namespace
