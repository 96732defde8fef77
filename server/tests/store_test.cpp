#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/ranking_store.h"
#include "server/tests/temp_dir.h"

namespace {

ScoreRecord Record(const char* name, int32_t score, uint32_t frameCount, int character, int mode) {
    ScoreRecord record;
    std::memcpy(record.name, name, strnlen(name, PLAYER_NAME_MAX));
    record.score = score;
    record.frameCount = frameCount;
    record.character = uint8_t(character);
    record.mode = uint8_t(mode);
    return record;
}

struct Row {
    std::string name;
    int score;
    int character;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const RankingList& list) {
    std::vector<Row> rows;
    for (int i = 0; i < list.count; ++i) {
        rows.push_back({list.rows[size_t(i)].name, list.rows[size_t(i)].score, list.rows[size_t(i)].character});
    }
    return rows;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name << "," << row.score << "," << row.character;
}

class RankingStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    CRankingStore store;
    void SetUp() override { ASSERT_TRUE(store.Open(dir.File("ranking.db"))) << store.LastError(); }

    std::vector<Row> Top(int mode) {
        RankingList list;
        EXPECT_TRUE(store.Top(mode, list)) << store.LastError();
        return Rows(list);
    }
};

TEST_F(RankingStoreTest, EmptyListsHaveNoRows) {
    EXPECT_TRUE(Top(0).empty());
    EXPECT_TRUE(Top(1).empty());
}

TEST_F(RankingStoreTest, BestScoreOncePerNameTiesByRegistrationOrder) {
    const ScoreRecord records[] = {
        Record("ab", 500, 10, 0, 0),
        Record("cd", 900, 11, 1, 0),
        Record("ab", 1200, 12, 1, 0),  // ab's best, with Pellar
        Record("ab", 700, 13, 0, 0),   // lower: does not replace it
        Record("ef", 900, 14, 0, 0),   // ties cd, registered later
        Record("gh", 1200, 15, 0, 0),  // ties ab's best, registered later
        Record("cd", 900, 16, 0, 0),   // cd again with its best: cd keeps the first one
        Record("AB", 100, 17, 0, 0),   // names are case-sensitive
        Record("zz", 99999, 18, 1, 1), // other mode
    };
    for (const ScoreRecord& r : records) ASSERT_EQ(store.Register(r), StoreResult::Stored) << r.name;

    EXPECT_EQ(Top(0), (std::vector<Row>{
                          {"ab", 1200, 1}, {"gh", 1200, 0}, {"cd", 900, 1}, {"ef", 900, 0}, {"AB", 100, 0}}));
    EXPECT_EQ(Top(1), (std::vector<Row>{{"zz", 99999, 1}}));
}

TEST_F(RankingStoreTest, RepeatedRecordIsStoredOnce) {
    ScoreRecord r = Record("ab", 1234, 100, 1, 0);
    EXPECT_EQ(store.Register(r), StoreResult::Stored);
    EXPECT_EQ(store.Register(r), StoreResult::Duplicate);
    EXPECT_EQ(store.Count(), 1);
    // The same game registered again later carries a new frame count: that is
    // a new record, but the name still appears once.
    EXPECT_EQ(store.Register(Record("ab", 1234, 400, 1, 0)), StoreResult::Stored);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"ab", 1234, 1}}));
    // Same name, score and frame count in the other mode is another game.
    EXPECT_EQ(store.Register(Record("ab", 1234, 100, 1, 1)), StoreResult::Stored);
    EXPECT_EQ(Top(1), (std::vector<Row>{{"ab", 1234, 1}}));
}

TEST_F(RankingStoreTest, KeepsTheTenBest) {
    for (int i = 0; i < 15; ++i) {
        std::string name = std::string("p") + std::to_string(i);
        ASSERT_EQ(store.Register(Record(name.c_str(), 100 * i, uint32_t(i), i % 2, 1)), StoreResult::Stored);
    }
    std::vector<Row> top = Top(1);
    ASSERT_EQ(top.size(), 10u);
    for (int place = 0; place < 10; ++place) {
        int i = 14 - place;
        EXPECT_EQ(top[size_t(place)], (Row{std::string("p") + std::to_string(i), 100 * i, i % 2}));
    }
    EXPECT_TRUE(Top(0).empty());
}

TEST_F(RankingStoreTest, SurvivesReopening) {
    ASSERT_EQ(store.Register(Record("ab", 10, 1, 0, 0)), StoreResult::Stored);
    ASSERT_EQ(store.Register(Record("cd", 20, 2, 1, 0)), StoreResult::Stored);
    store.Close();
    CRankingStore again;
    ASSERT_TRUE(again.Open(dir.File("ranking.db"))) << again.LastError();
    RankingList list;
    ASSERT_TRUE(again.Top(0, list));
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"cd", 20, 1}, {"ab", 10, 0}}));
    EXPECT_EQ(again.Register(Record("ab", 10, 1, 0, 0)), StoreResult::Duplicate);
}

TEST_F(RankingStoreTest, DatabaseIsInWalMode) {
    ASSERT_EQ(store.Register(Record("ab", 10, 1, 0, 0)), StoreResult::Stored);
    sqlite3* peek = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File("ranking.db").c_str(), &peek, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(peek, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(peek);
}

TEST_F(RankingStoreTest, VerifiedListHoldsEachNamesBestProvenRecord) {
    const ScoreRecord low = Record("ab", 10, 1, 0, 0), high = Record("ab", 50, 2, 0, 0);
    const ScoreRecord cd = Record("cd", 30, 3, 1, 0), ef = Record("ef", 30, 4, 0, 0);
    for (const ScoreRecord& r : {low, high, cd, ef}) ASSERT_EQ(store.Register(r), StoreResult::Stored);
    // Only an exact match marks: another character or frame count is
    // another game.
    EXPECT_EQ(store.MarkVerified(Record("ab", 10, 1, 1, 0)), MarkResult::Unknown);
    EXPECT_EQ(store.MarkVerified(Record("ab", 10, 9, 0, 0)), MarkResult::Unknown);
    EXPECT_EQ(store.MarkVerified(Record("zz", 10, 1, 0, 0)), MarkResult::Unknown);
    EXPECT_EQ(store.Count(), 4);
    RankingList verified;
    ASSERT_TRUE(store.TopVerified(0, verified));
    EXPECT_EQ(verified.count, 0);

    for (const ScoreRecord& r : {ef, low, cd}) EXPECT_EQ(store.MarkVerified(r), MarkResult::Marked);
    EXPECT_EQ(store.MarkVerified(low), MarkResult::Marked);  // again: still marked, nothing else
    EXPECT_TRUE(store.IsVerified(low));
    EXPECT_FALSE(store.IsVerified(high));
    ASSERT_TRUE(store.TopVerified(0, verified));
    // ab's unproven 50 does not count; ties keep registration order.
    EXPECT_EQ(Rows(verified), (std::vector<Row>{{"cd", 30, 1}, {"ef", 30, 0}, {"ab", 10, 0}}));
    RankingList all;
    ASSERT_TRUE(store.Top(0, all));
    EXPECT_EQ(Rows(all), (std::vector<Row>{{"ab", 50, 0}, {"cd", 30, 1}, {"ef", 30, 0}}));
    EXPECT_FALSE(all.rows[0].verified);
    EXPECT_TRUE(all.rows[1].verified);
    EXPECT_TRUE(all.rows[2].verified);
}

TEST(RankingStore, OldDatabaseGainsTheVerifiedFlagOnce) {
    TempDir dir;
    const std::string path = dir.File("old.db");
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT NOT NULL, mode INTEGER NOT NULL,"
                           " score INTEGER NOT NULL, frame_count INTEGER NOT NULL,"
                           " player_character INTEGER NOT NULL, UNIQUE (name, mode, score, frame_count));"
                           "CREATE TABLE best (mode INTEGER NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
                           " player_character INTEGER NOT NULL, score_id INTEGER NOT NULL REFERENCES scores(id),"
                           " PRIMARY KEY (mode, name)) WITHOUT ROWID;"
                           "INSERT INTO scores VALUES (1, 'ab', 0, 10, 1, 0);"
                           "INSERT INTO best VALUES (0, 'ab', 10, 0, 1);"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
    for (int open = 0; open < 2; ++open) {
        CRankingStore store;
        ASSERT_TRUE(store.Open(path)) << "open " << open << ": " << store.LastError();
        RankingList list;
        ASSERT_TRUE(store.Top(0, list));
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.rows[0].verified, open == 1);
        if (open == 0) {
            EXPECT_EQ(store.MarkVerified(Record("ab", 10, 1, 0, 0)), MarkResult::Marked);
        }
    }
}

TEST(RankingStore, OpenFailsForAnUnusablePath) {
    TempDir dir;
    CRankingStore store;
    EXPECT_FALSE(store.Open(dir.File("missing-folder/ranking.db")));
    EXPECT_FALSE(store.LastError().empty());
    RankingList list;
    EXPECT_FALSE(store.Top(0, list));
    EXPECT_EQ(store.Register(Record("ab", 1, 1, 0, 0)), StoreResult::Failed);
}

}  // namespace
