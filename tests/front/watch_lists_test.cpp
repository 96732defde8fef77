// The lists with ids: their answer read strictly, the addresses asked, and
// what a watch.cgi answer must be before it is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/score_record.h"
#include "front/watch_lists.h"
#include "play/replay.h"

namespace {

// Entry builds one list line of five tab-separated fields (place, id, name, score, character)
// ended by a line feed, the form every case below feeds to the parser.
std::string Entry(int place, const std::string& id, const std::string& name, int score, int character) {
    return std::to_string(place) + "\t" + id + "\t" + name + "\t" + std::to_string(score) + "\t" +
           std::to_string(character) + "\n";
}

// Top writes the head line "total\t<total>" and then count entries with places 1 to count, ids
// "id0", "id1"…, names "n0"…, scores falling from 900 and characters alternating 0 and 1. For
// example, Top(3, 3) gives scores 900, 899 and 898. The total may exceed count, as in a long list
// of which only the top lines are sent.
std::string Top(int count, int total) {
    std::string text = "total\t" + std::to_string(total) + "\n";
    for (int k = 0; k < count; ++k) {
        std::string id = "id", name = "n";
        id += std::to_string(k);
        name += std::to_string(k);
        text += Entry(k + 1, id, name, 900 - k, k % 2);
    }
    return text;
}

// An own line is an Entry prefixed by "you\t"; it may name a place far below the listed ones (37
// of 50) or one among them (2 of 2).
TEST(ParseListAnswer, GoodAnswersAreReadWhole) {
    struct Case {
        const char* what;
        std::string text;
        int total, count;
        bool own;
        int ownPlace;
    } cases[] = {
        {"empty list", "total\t0\n", 0, 0, false, 0},
        {"three of three", Top(3, 3), 3, 3, false, 0},
        {"ten of many", Top(10, 4321), 4321, 10, false, 0},
        {"own place below the ten", Top(10, 50) + "you\t" + Entry(37, "Zz_-9", "tester", 12, 1), 50, 10, true, 37},
        {"own place among the ten", Top(2, 2) + "you\t" + Entry(2, "id1", "n1", 899, 1), 2, 2, true, 2},
        {"a name in UTF-8", "total\t1\n" + Entry(1, "a", "ｋｏｒｖａ", 5, 0), 1, 1, false, 0},
        {"longest id", "total\t1\n" + Entry(1, std::string(REPLAY_ID_MAX, 'x'), "x", 5, 0), 1, 1, false, 0},
    };
    // The own place is compared only when an own line was sent; otherwise it must read 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListAnswer answer;
        ASSERT_TRUE(ParseListAnswer(c.text, answer));
        EXPECT_EQ(answer.total, c.total);
        EXPECT_EQ(answer.count, c.count);
        EXPECT_EQ(answer.hasOwn, c.own);
        EXPECT_EQ(answer.own.place, c.own ? c.ownPlace : 0);
    }
    // One answer is read again to check that each field lands in the right member: entry 0 is
    // Top's first line, and entry 9 has character 1 because 9 % 2 is 1.
    ListAnswer answer;
    ASSERT_TRUE(ParseListAnswer(Top(10, 50) + "you\t" + Entry(37, "Zz_-9", "tester", 12, 1), answer));
    EXPECT_EQ(answer.entries[0].place, 1);
    EXPECT_EQ(answer.entries[0].id, "id0");
    EXPECT_EQ(answer.entries[0].entry.name, "n0");
    EXPECT_EQ(answer.entries[0].entry.score, 900);
    EXPECT_EQ(answer.entries[9].entry.character, 1);
    EXPECT_EQ(answer.own.id, "Zz_-9");
    EXPECT_EQ(answer.own.entry.name, "tester");
    EXPECT_EQ(answer.own.entry.score, 12);
}

TEST(ParseListAnswer, AnythingElseIsRefusedAndLeavesNothing) {
    // good is Top(2, 2), whose head "total\t2\n" is 8 bytes, so good.substr(8) is its two entries
    // alone; the misspelt-head case puts them under "Total". Dropping the last 6 bytes cuts inside
    // the second entry.
    const std::string good = Top(2, 2);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"nothing", ""},
        {"no final line feed (cut short)", good.substr(0, good.size() - 1)},
        {"cut inside a line", good.substr(0, good.size() - 6)},
        {"the old list's answer", "1,ab12,12340,0\n"},
        {"an error page", "<html>503</html>\n"},
        {"head misspelt", "Total\t2\n" + good.substr(8)},
        {"total not a number", "total\tmany\n"},
        {"total signed", "total\t-1\n"},
        {"total with a space", "total\t 1\n"},
        {"head with a third field", "total\t0\t0\n"},
        {"more entries than the total", Top(3, 2)},
        {"eleven entries", Top(11, 11)},
        {"places out of order", "total\t2\n" + Entry(2, "a", "a", 5, 0) + Entry(1, "b", "b", 4, 0)},
        {"place zero", "total\t1\n" + Entry(0, "a", "a", 5, 0)},
        {"id with a slash", "total\t1\n" + Entry(1, "a/b", "a", 5, 0)},
        {"id with a dot", "total\t1\n" + Entry(1, "..", "a", 5, 0)},
        {"id with a percent", "total\t1\n" + Entry(1, "a%20", "a", 5, 0)},
        {"id too long", "total\t1\n" + Entry(1, std::string(REPLAY_ID_MAX + 1, 'x'), "a", 5, 0)},
        {"empty id", "total\t1\n" + Entry(1, "", "a", 5, 0)},
        {"empty name", "total\t1\n" + Entry(1, "a", "", 5, 0)},
        {"control byte in a name", "total\t1\n" + Entry(1, "a", "a\x1b[2J", 5, 0)},
        {"score with a sign", "total\t1\n1\ta\ta\t+5\t0\n"},
        {"score not whole", "total\t1\n1\ta\ta\t5x\t0\n"},
        {"score too long", "total\t1\n1\ta\ta\t1234567890\t0\n"},
        {"a field missing", "total\t1\n1\ta\ta\t5\n"},
        {"a field too many", "total\t1\n1\ta\ta\t5\t0\t0\n"},
        {"carriage returns", "total\t1\r\n1\ta\ta\t5\t0\r\n"},
        {"an empty line", good + "\n"},
        {"over-long line", "total\t1\n1\ta\t" + std::string(LIST_LINE_MAX, 'n') + "\t5\t0\n"},
        {"own place past the total", Top(1, 1) + "you\t" + Entry(2, "b", "b", 1, 0)},
        {"own line with a field missing", Top(1, 1) + "you\t1\ta\ta\t5\n"},
        {"a line after the own place", Top(1, 2) + "you\t" + Entry(2, "b", "b", 1, 0) + Entry(2, "c", "c", 1, 0)},
        {"two own lines", Top(1, 3) + "you\t" + Entry(2, "b", "b", 1, 0) + "you\t" + Entry(3, "c", "c", 1, 0)},
    };
    for (const Case& c : cases) {
        ListAnswer answer;
        // count is set to 7 first, so a parser that returns false without clearing the answer
        // would fail the check on count below.
        answer.count = 7;
        EXPECT_FALSE(ParseListAnswer(c.text, answer)) << c.what;
        EXPECT_EQ(answer.count, 0) << c.what;
        EXPECT_EQ(answer.total, 0) << c.what;
        EXPECT_FALSE(answer.hasOwn) << c.what;
    }
}

// An id is accepted only when it holds 1 to 32 bytes of letters, digits, '_' and '-'. A space,
// '+', '=', a non-ASCII byte or a zero byte each refuse it; the three-argument string keeps the
// zero, which a plain literal would end at.
TEST(ValidReplayId, TheAlphabetAndTheLength) {
    struct Case {
        std::string id;
        bool valid;
    } cases[] = {
        {"a", true}, {"AZaz09_-", true}, {std::string(32, 'q'), true}, {"", false}, {std::string(33, 'q'), false},
        {"a b", false}, {"a+b", false}, {"a=", false}, {"é", false}, {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidReplayId(c.id), c.valid) << c.id;
}

// In these cases, lists 0 and 1 are the daily lists and carry the date, while 2 and 3 are the
// verified lists with no date. The odd lists ask mode=1 and add the name percent-encoded, so "a
// b&c" becomes a%20b%26c.
TEST(ListsAddress, EachListAsksForItsModeKindAndDay) {
    struct Case {
        int list;
        const char* name;
        const char* url;
    } cases[] = {
        {0, "", "http://r.test/product/qz41/lists.cgi?mode=0&list=daily&date=2026-12-14"},
        {1, "tester", "http://r.test/product/qz41/lists.cgi?mode=1&list=daily&date=2026-12-14&name=tester"},
        {2, "", "http://r.test/product/qz41/lists.cgi?mode=0&list=verified"},
        {3, "a b&c", "http://r.test/product/qz41/lists.cgi?mode=1&list=verified&name=a%20b%26c"},
    };
    // The server is given with a trailing slash here and without one for WatchAddress; both
    // addresses have a single '/' before "product".
    for (const Case& c : cases) EXPECT_EQ(ListsAddress("http://r.test/", c.list, "2026-12-14", c.name), c.url);
    EXPECT_EQ(WatchAddress("http://r.test", "Ab_9-"), "http://r.test/product/qz41/watch.cgi?id=Ab_9-");
}

// A finished game the replay reader accepts, as watch.cgi hands it out.
std::vector<unsigned char> WatchBody(int32_t recordScore, int mode, int character, const char* name) {
    // The replay is a finished game of GAME_FRAMES frames with score 0, so the record matches it
    // only when recordScore is 0.
    Replay replay;
    replay.mode = uint8_t(mode);
    replay.character = uint8_t(character);
    replay.randomWords[0] = 0x1234567u;
    replay.randomWords[1] = 42u;
    replay.playFrames = GAME_FRAMES;
    replay.score = 0;
    std::vector<unsigned char> encoded;
    EncodeReplay(replay, encoded);
    ScoreRecord record;
    // snprintf with "%s" copies name bounded by the record's name buffer and zero-terminates it
    // even when the name is longer.
    std::snprintf(record.name, sizeof record.name, "%s", name);
    record.score = recordScore;
    record.mode = uint8_t(mode);
    record.character = uint8_t(character);
    const PackedScoreRecord packed = PackScoreRecord(record);
    // The packed record goes first and the encoded replay straight after it; the cases below split
    // the body at SCORE_RECORD_SIZE to take the two apart.
    std::vector<unsigned char> body(packed.size() + encoded.size());
    std::copy(packed.begin(), packed.end(), body.begin());
    std::copy(encoded.begin(), encoded.end(), body.begin() + std::ptrdiff_t(packed.size()));
    return body;
}

// WatchedBodyProblem returns nullptr for a playable body and a message otherwise. With no listed
// game it checks only the body; with one, the record's name, score and character must also equal
// the listed entry's.
TEST(WatchedBodyProblem, OnlyAWholeGameThatIsTheListedOneIsWatched) {
    const std::vector<unsigned char> good = WatchBody(0, 1, 1, "tester");
    ListedGame listed;
    // The listed entry is set to match good: name "tester", score 0 as the replay scored,
    // character 1.
    listed.entry = {"tester", 0, 1};
    ASSERT_EQ(WatchedBodyProblem(good, nullptr), nullptr);
    ASSERT_EQ(WatchedBodyProblem(good, &listed), nullptr);

    std::vector<unsigned char> flipped = good;
    flipped[SCORE_RECORD_SIZE + 20] ^= 1;  // the checksum no longer holds
    std::vector<unsigned char> trailing = good;
    // One zero byte past the replay's end must refuse the body, even though the record and replay
    // before it are intact.
    trailing.push_back(0);
    ListedGame otherScore = listed, otherName = listed, otherCharacter = listed;
    otherScore.entry.score = 5;
    otherName.entry.name = "someone";
    otherCharacter.entry.character = 0;
    struct Case {
        const char* what;
        std::vector<unsigned char> body;
        const ListedGame* listed;
        bool listMismatch;  // else a broken answer
    } cases[] = {
        {"nothing", {}, nullptr, false},
        {"the record alone", std::vector<unsigned char>(good.begin(), good.begin() + SCORE_RECORD_SIZE), nullptr, false},
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 3), nullptr, false},
        {"a byte changed", flipped, nullptr, false},
        {"a byte too many", trailing, nullptr, false},
        {"the replay without its record", std::vector<unsigned char>(good.begin() + SCORE_RECORD_SIZE, good.end()),
         nullptr, false},
        {"record and replay disagree on the score", WatchBody(100, 1, 1, "tester"), nullptr, false},
        {"over the body limit", std::vector<unsigned char>(REPLAY_BODY_MAX + 1, 0), nullptr, false},
        {"another score than listed", good, &otherScore, true},
        {"another name than listed", good, &otherName, true},
        {"another character than listed", good, &otherCharacter, true},
    };
    // The message for an empty body is taken as the broken-answer message. Messages are compared
    // as pointers: each broken body must return that same pointer, and each listed mismatch a
    // different one.
    const char* broken = WatchedBodyProblem({}, nullptr);
    ASSERT_NE(broken, nullptr);
    for (const Case& c : cases) {
        const char* problem = WatchedBodyProblem(c.body, c.listed);
        ASSERT_NE(problem, nullptr) << c.what;
        EXPECT_EQ(problem == broken, !c.listMismatch) << c.what;
    }
}

}  // namespace
