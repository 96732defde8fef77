// The top ten kept on this computer: its order, its limit, and a file that
// may have been edited by hand or damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local_scores.h"

namespace {

std::vector<int> Scores(const LocalScores& s, int mode) {
    std::vector<int> out;
    for (int k = 0; k < s.count[mode]; ++k) out.push_back(s.entries[mode][k].score);
    return out;
}

TEST(LocalScores, BestFirstTiesKeepTheirOrderAndOnlyTenStay) {
    LocalScores s;
    struct Step {
        int mode;
        int score;
        int place;  // expected
    } steps[] = {
        {0, 300, 0}, {0, 500, 0}, {0, 100, 2}, {0, 300, 2},  // a tie goes below the older one
        {1, 40, 0},  {0, 0, -1},  {0, -20, -1},              // nothing for no score
        {0, 90, 4},  {0, 80, 5},  {0, 70, 6},  {0, 60, 7},  {0, 50, 8}, {0, 40, 9},
        {0, 40, -1},                                         // a full list keeps its older 40
        {0, 1000, 0},                                        // and the lowest falls off
        {2, 999, -1}, {-1, 999, -1},                         // no such mode
    };
    for (const Step& step : steps)
        EXPECT_EQ(AddLocalScore(s, step.mode, step.score, 1, "2026-12-14"), step.place) << step.score;
    EXPECT_EQ(Scores(s, 0), (std::vector<int>{1000, 500, 300, 300, 100, 90, 80, 70, 60, 50}));
    EXPECT_EQ(Scores(s, 1), (std::vector<int>{40}));
    EXPECT_STREQ(s.entries[0][0].date, "2026-12-14");
}

TEST(LocalScores, TheFileReadsBackAsWritten) {
    LocalScores s;
    AddLocalScore(s, 0, 1234, 0, "2026-01-02");
    AddLocalScore(s, 1, 99, 1, "2025-12-31");
    AddLocalScore(s, 1, 99, 0, "");  // no date known
    const std::string text = EncodeLocalScores(s);
    EXPECT_EQ(text, "0 1234 0 2026-01-02\n1 99 1 2025-12-31\n1 99 0 -\n");
    const LocalScores back = DecodeLocalScores(text);
    EXPECT_EQ(EncodeLocalScores(back), text);
}

TEST(LocalScores, ABadFileNeverShowsGarbage) {
    const std::string text =
        "1 50 0 2026-12-01\n"
        "0 70 1 2026-12-02\n"
        "garbage\n"
        "0 80 2 2026-12-03\n"           // no such character
        "0 80 1 26-12-03\n"             // not a date
        "0 -5 1 2026-12-03\n"           // no score
        "3 80 1 2026-12-03\n"           // no such mode
        "0 99999999999 1 2026-12-03\n"  // beyond any score
        "0 80 1 2026-12-03 extra\n"
        "0 12abc 1 2026-12-03\n"
        "0 90 0 2026-12-04";            // last line without its line feed
    const LocalScores s = DecodeLocalScores(text);
    EXPECT_EQ(Scores(s, 0), (std::vector<int>{90, 70})) << "put in order, whatever the file's order";
    EXPECT_EQ(Scores(s, 1), (std::vector<int>{50}));
    std::string many;
    for (int k = 1; k <= 30; ++k) many += "0 " + std::to_string(k) + " 0 -\n";
    EXPECT_EQ(DecodeLocalScores(many).count[0], LOCAL_SCORE_ENTRIES);
    EXPECT_EQ(DecodeLocalScores(many).entries[0][0].score, 30);
    EXPECT_EQ(DecodeLocalScores("").count[0], 0);
    EXPECT_EQ(DecodeLocalScores(std::string("0 5 0 -\0\n0 6 0 -\n", 17)).count[0], 1);
}

TEST(LocalScores, DatesAreLocalDays) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(LocalDate(0), "1970-01-01");
    EXPECT_EQ(LocalDate(1765670400), "2025-12-14");
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(LocalDate(1765670400 - 3600), "2025-12-14") << "23:00 UTC is the next morning in Tokyo";
    unsetenv("TZ");
    tzset();
}

}  // namespace
