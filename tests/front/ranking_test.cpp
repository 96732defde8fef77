// The ranking lists: parsing of the two answers, the line format, and the
// fetch through the HTTP seam.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/ranking.h"
#include "core/local_scores.h"
#include "platform/http.h"

namespace {

using Lists = RankingEntry[RANKING_LISTS][RANKING_ENTRIES];

// Builds count lines of the form rank,name,score,character joined by line feeds with none after
// the last; for example Lines(2, 500) gives "1,n0,500,0\n2,n1,499,1", with ranks from 1, scores
// dropping by one and the character alternating 0 and 1.
std::string Lines(int count, int firstScore = 1000) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += "\n";
        text += std::to_string(i + 1) + std::string(",n") + std::to_string(i) + "," +
                std::to_string(firstScore - i) + std::string(",") + std::to_string(i % 2);
    }
    return text;
}

// A cleared place has an empty name, zero score and character 0; parsing leaves every place that
// gets no valid line in this state.
void ExpectCleared(const RankingEntry& e) {
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.score, 0);
    EXPECT_EQ(e.character, 0);
}

// Fills every place with {"old", 77, 1} so a test can tell that parsing overwrote or cleared each
// one rather than leaving stale values.
void FillWithJunk(Lists lists) {
    for (int l = 0; l < RANKING_LISTS; ++l)
        for (int k = 0; k < RANKING_ENTRIES; ++k) lists[l][k] = {"old", 77, 1};
}

TEST(ParseRankingAnswers, BothListsTakeTheShorterLineCount) {
    // 3 lines without a final line feed against 12 lines: both get 3.
    Lists lists;
    FillWithJunk(lists);
    const std::string a = Lines(3, 500), b = Lines(12, 900);
    ParseRankingAnswers(a.c_str(), b.c_str(), lists);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lists[0][k].name, std::string("n") + std::to_string(k));
        EXPECT_EQ(lists[0][k].score, 500 - k);
        EXPECT_EQ(lists[0][k].character, k % 2);
        EXPECT_EQ(lists[1][k].name, std::string("n") + std::to_string(k));
        EXPECT_EQ(lists[1][k].score, 900 - k);
    }
    // The places past the shorter count are cleared in both lists, even though the second answer
    // held entries for them.
    for (int k = 3; k < RANKING_ENTRIES; ++k) {
        ExpectCleared(lists[0][k]);
        ExpectCleared(lists[1][k]);
    }
}

TEST(ParseRankingAnswers, TenLinesEachFillAllAndExtraLinesAreIgnored) {
    Lists lists;
    // The trailing line feed on the first answer and the five lines beyond the list on the second
    // change nothing: each list is filled from its own first lines.
    const std::string a = Lines(10, 100) + "\n", b = Lines(15, 200);
    ParseRankingAnswers(a.c_str(), b.c_str(), lists);
    for (int k = 0; k < RANKING_ENTRIES; ++k) {
        EXPECT_EQ(lists[0][k].score, 100 - k);
        EXPECT_EQ(lists[1][k].score, 200 - k);
    }
}

TEST(ParseRankingAnswers, CarriageReturnsEndUpHarmlesslyBehindTheCharacter) {
    Lists lists;
    // Each line ends in "\r\n", so the carriage return follows the character digit; the character
    // still reads as 0 or 1.
    ParseRankingAnswers("1,ab12,12340,0\r\n2,cd34,9870,1\r\n", "1,x,5,1\r\n2,y,4,0\r\n", lists);
    EXPECT_EQ(lists[0][0].name, "ab12");
    EXPECT_EQ(lists[0][0].score, 12340);
    EXPECT_EQ(lists[0][0].character, 0);
    EXPECT_EQ(lists[0][1].name, "cd34");
    EXPECT_EQ(lists[0][1].character, 1);
    EXPECT_EQ(lists[1][1].name, "y");
    ExpectCleared(lists[0][2]);  // the empty piece after the final line feed
}

TEST(ParseRankingAnswers, EitherAnswerInvalidLeavesBothListsCleared) {
    const std::string good = Lines(4);
    // Each of these voids both lists whichever side it is on: an empty answer, a first rank of 0,
    // a leading space, an HTML page and a leading line feed.
    const char* bad[] = {"", "0,ab,1,0", " 1,ab,1,0", "<html>error</html>", "\n1,ab,1,0"};
    for (const char* b : bad) {
        Lists lists;
        FillWithJunk(lists);
        ParseRankingAnswers(good.c_str(), b, lists);
        for (int l = 0; l < RANKING_LISTS; ++l)
            for (int k = 0; k < RANKING_ENTRIES; ++k) ExpectCleared(lists[l][k]);
        FillWithJunk(lists);
        ParseRankingAnswers(b, good.c_str(), lists);
        for (int l = 0; l < RANKING_LISTS; ++l)
            for (int k = 0; k < RANKING_ENTRIES; ++k) ExpectCleared(lists[l][k]);
    }
}

TEST(ParseRankingAnswers, ShortLinesLeaveTheirEntryClearedAndLaterLinesStillCount) {
    Lists lists;
    // "2,bb,20" lacks the character field and "3" has only a rank, so places 1 and 2 stay cleared,
    // while "4,dd,40,1,extra" still fills place 3 and its extra field is ignored.
    ParseRankingAnswers("1,aa,10,0\n2,bb,20\n3\n4,dd,40,1,extra", "1,a,1,0\n2,b,2,0\n3,c,3,0\n4,d,4,0",
                        lists);
    EXPECT_EQ(lists[0][0].name, "aa");
    ExpectCleared(lists[0][1]);
    ExpectCleared(lists[0][2]);
    EXPECT_EQ(lists[0][3].name, "dd");
    EXPECT_EQ(lists[0][3].score, 40);
    EXPECT_EQ(lists[0][3].character, 1);
    EXPECT_EQ(lists[1][3].name, "d");
}

TEST(ParseRankingAnswers, AnAnswerOfJustTheDigitGivesNoEntries) {
    Lists lists;
    FillWithJunk(lists);
    // "1" and "1\n" are not rejected as invalid, yet neither holds a complete line, so every place
    // ends cleared.
    ParseRankingAnswers("1", "1\n", lists);
    for (int l = 0; l < RANKING_LISTS; ++l)
        for (int k = 0; k < RANKING_ENTRIES; ++k) ExpectCleared(lists[l][k]);
}

TEST(FormatRankingLine, MatchesTheScreenLayout) {
    struct Case {
        int rank;
        RankingEntry entry;
        const char* line;
    } cases[] = {
        {3, {}, " 3"},  // nobody's place: blank, not zeros
        {1, {"ab12", 12340, 0}, " 1     ab12 012340 Ivo"},
        {10, {"abcdefgh", 1234567, 1}, "10 abcdefgh 1234567 Pellar"},
        {2, {"abcdefghijkl", 5, 1}, " 2 abcdefghijkl 000005 Pellar"},
        {4, {"x", -12, 2}, " 4        x -00012 ?"},
        {5, {"x", 0, -1}, " 5        x 000000 ?"},
    };
    // In these cases the rank is right-aligned in two columns, the name right-aligned in eight
    // with longer names kept whole, and the score zero-padded to six digits with a minus sign
    // taking one of them. Character 0 prints Ivo, 1 prints Pellar and any other value "?". An
    // empty entry prints only the rank, and the returned length equals the string's length.
    for (const Case& c : cases) {
        char line[RANKING_LINE_CAPACITY];
        const int length = FormatRankingLine(line, sizeof line, c.rank, c.entry);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.line)));
    }
}

TEST(FormatLocalScoreLine, TheWholeDayHasAColumnOfItsOwn) {
    LocalScore dated{1234, 1, "2026-12-14"};
    LocalScore undated{99, 0, ""};
    struct Case {
        int rank;
        const LocalScore* entry;
        const char* line;
    } cases[] = {
        {1, &dated, " 1 2026-12-14 001234 Pellar"},
        {2, &undated, " 2            000099 Ivo"},
        {10, nullptr, "10"},  // an empty place is blank
    };
    // The date fills its own ten-column field and stays blank when empty; a null entry prints only
    // the rank.
    for (const Case& c : cases) {
        char line[RANKING_LINE_CAPACITY];
        EXPECT_EQ(FormatLocalScoreLine(line, sizeof line, c.rank, c.entry), static_cast<int>(std::strlen(c.line)));
        EXPECT_STREQ(line, c.line);
    }
}

TEST(FormatRankingLine, TheLongestNameAnAnswerCanHoldIsDrawnWhole) {
    // A name of HTTP_BUFFER_SIZE - 1 characters, the most an answer buffer can hold, must fit
    // whole in RANKING_LINE_CAPACITY together with the rank, score and character.
    RankingEntry entry{std::string(HTTP_BUFFER_SIZE - 1, 'n'), 1, 1};
    char line[RANKING_LINE_CAPACITY];
    const int length = FormatRankingLine(line, sizeof line, 10, entry);
    ASSERT_LT(length, static_cast<int>(sizeof line));
    EXPECT_EQ(std::string(line), "10 " + entry.name + " 000001 Pellar");
}

TEST(FormatRankingLine, NeverWritesPastASmallBuffer) {
    RankingEntry entry{"averylongname", 1, 0};
    char line[12];
    std::memset(line, 'Z', sizeof line);
    // The formatter is told it has only 8 of the 12 bytes, so it ends the string at index 7 and
    // index 8 keeps its 'Z' fill.
    FormatRankingLine(line, 8, 1, entry);
    EXPECT_EQ(line[7], '\0');
    EXPECT_EQ(line[8], 'Z');
}

// HttpGet and the agent name, through the seam.
class HttpSeamTest : public ::testing::Test {
protected:
    // The product code is set so the test can check that it arrives as the request's agent.
    void SetUp() override { globals.productCode = "qz41"; }
    void TearDown() override { SetHttpSeam(nullptr); }
};

TEST_F(HttpSeamTest, HttpGetSendsOurAgentAndCutsLongAnswers) {
    std::string seenUrl, seenAgent;
    SetHttpSeam([&](const std::string& url, const HttpOptions& options) {
        seenUrl = url;
        seenAgent = options.agent;
        return std::string(5000, 'x');
    });
    // The buffer has 16 guard bytes of 'Z' past HTTP_BUFFER_SIZE, and the 5000-byte answer is cut
    // to HTTP_BUFFER_SIZE - 1 bytes plus a terminating zero.
    std::vector<char> buffer(HTTP_BUFFER_SIZE + 16, 'Z');
    std::memset(buffer.data(), 0, HTTP_BUFFER_SIZE);
    const int kept = HttpGet("http://example.test/a", buffer.data(), HTTP_BUFFER_SIZE);
    EXPECT_EQ(seenUrl, "http://example.test/a");
    EXPECT_EQ(seenAgent, "qz41");
    EXPECT_EQ(kept, HTTP_BUFFER_SIZE - 1);
    EXPECT_EQ(buffer[HTTP_BUFFER_SIZE - 1], '\0');
    EXPECT_EQ(buffer[HTTP_BUFFER_SIZE], 'Z');  // nothing written past the buffer
}

}  // namespace
