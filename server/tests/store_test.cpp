/*
 * Exercises the score store through CSqlStore, running each parameterised case on both SQLite and
 * PostgreSQL against a fresh database that FreshDatabase builds for the backend under test.
 * Records are built with Record and read back as Row values through Rows, so ranking lists compare
 * as plain vectors and print readably through PrintTo when they differ. Cases cover one row per
 * name with its best score, tie order, duplicates, the ten-row cap, reopening, verified marks,
 * operator actions with their audit trail, CSV export and the schema-version check. A few
 * SQLite-only cases open the file directly to check journal mode, migration of an older layout and
 * that opening writes nothing.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include <cstring>
#include <string>
#include <vector>

#include "server/sql_store.h"
#include "server/sqlite_backend.h"
#include "server/tests/backend.h"
#include "server/tests/temp_dir.h"

namespace {

// Builds a record from plain values: the name copy stops at PLAYER_NAME_MAX bytes or at the name's
// own end, whichever comes first, and character and mode are narrowed to one byte each.
ScoreRecord Record(const char* name, int32_t score, uint32_t frameCount, int character, int mode) {
    ScoreRecord record;
    std::memcpy(record.name, name, strnlen(name, PLAYER_NAME_MAX));
    record.score = score;
    record.frameCount = frameCount;
    record.character = uint8_t(character);
    record.mode = uint8_t(mode);
    return record;
}

// The part of a ranking row these tests compare; the defaulted == lets EXPECT_EQ compare whole
// vectors of rows at once.
struct Row {
    std::string name;
    int score;
    int character;
    bool operator==(const Row&) const = default;
};

// Copies the first list.count rows in the order the store returned them, so a comparison checks
// ranking order as well as content; a count of 0 gives an empty vector.
std::vector<Row> Rows(const RankingList& list) {
    std::vector<Row> rows;
    for (int i = 0; i < list.count; ++i) {
        rows.push_back({list.rows[size_t(i)].name, list.rows[size_t(i)].score, list.rows[size_t(i)].character});
    }
    return rows;
}

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it to
// print a Row as name,score,character when an expectation fails.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name << "," << row.score << "," << row.character;
}

// Every case runs on a SQLite file and on a fresh PostgreSQL database.
class RankingStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // Declared before the store members, so it is destroyed after them and the folder outlives the
    // open database.
    TempDir dir;
    std::string database;
    // owned holds the store so a case can close it with reset(); store is the raw handle the test
    // bodies use, valid only while owned still holds the object.
    std::unique_ptr<CSqlStore> owned;
    CSqlStore* store = nullptr;
    // An empty database string or a failed open aborts the case before any body runs, with the
    // open error as the message.
    void SetUp() override {
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
        std::string error;
        owned = OpenScoreStore(database, error);
        ASSERT_TRUE(owned) << error;
        store = owned.get();
    }

    // A failing read is reported with the store's last error, and the list is still converted, so
    // the caller's comparison then fails as well.
    std::vector<Row> Top(int mode) {
        RankingList list;
        EXPECT_TRUE(store->Top(mode, list)) << store->LastError();
        return Rows(list);
    }
};

// A fresh database must answer both modes successfully with zero rows rather than fail.
TEST_P(RankingStoreTest, EmptyListsHaveNoRows) {
    EXPECT_TRUE(Top(0).empty());
    EXPECT_TRUE(Top(1).empty());
}

TEST_P(RankingStoreTest, BestScoreOncePerNameTiesByRegistrationOrder) {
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
    // Every record has its own frame count, so none of them is refused as a duplicate.
    for (const ScoreRecord& r : records) ASSERT_EQ(store->Register(r), StoreResult::Stored) << r.name;

    // Sorted by score, highest first, one row per name, with ties in the order each winning record
    // was registered: ab reached 1200 with the third record and gh with the sixth, so ab comes
    // first; cd's 900 (second) precedes ef's (fifth), and cd's later equal 900 does not move it.
    // ab shows character 1 from its 1200 record, and AB is a separate name.
    EXPECT_EQ(Top(0), (std::vector<Row>{
                          {"ab", 1200, 1}, {"gh", 1200, 0}, {"cd", 900, 1}, {"ef", 900, 0}, {"AB", 100, 0}}));
    // The mode 1 record appears only in mode 1's list.
    EXPECT_EQ(Top(1), (std::vector<Row>{{"zz", 99999, 1}}));
}

TEST_P(RankingStoreTest, RepeatedRecordIsStoredOnce) {
    ScoreRecord r = Record("ab", 1234, 100, 1, 0);
    EXPECT_EQ(store->Register(r), StoreResult::Stored);
    // A record equal in every field is refused as Duplicate and adds nothing to Count.
    EXPECT_EQ(store->Register(r), StoreResult::Duplicate);
    EXPECT_EQ(store->Count(), 1);
    // The same game registered again later carries a new frame count: that is
    // a new record, but the name still appears once.
    EXPECT_EQ(store->Register(Record("ab", 1234, 400, 1, 0)), StoreResult::Stored);
    EXPECT_EQ(store->Count(), 2);
    // Two stored ab records with the same score still give a single ranking row.
    EXPECT_EQ(Top(0), (std::vector<Row>{{"ab", 1234, 1}}));
    // Same name, score and frame count in the other mode is another game.
    EXPECT_EQ(store->Register(Record("ab", 1234, 100, 1, 1)), StoreResult::Stored);
    // The mode 0 list is unaffected; mode 1 gets its own single row.
    EXPECT_EQ(Top(1), (std::vector<Row>{{"ab", 1234, 1}}));
}

TEST_P(RankingStoreTest, KeepsTheTenBest) {
    // Fifteen names, p0 to p14, with scores 0 to 1400 in steps of 100, all in mode 1.
    for (int i = 0; i < 15; ++i) {
        std::string name = std::string("p") + std::to_string(i);
        ASSERT_EQ(store->Register(Record(name.c_str(), 100 * i, uint32_t(i), i % 2, 1)), StoreResult::Stored);
    }
    std::vector<Row> top = Top(1);
    ASSERT_EQ(top.size(), 10u);
    for (int place = 0; place < 10; ++place) {
        // Place 0 holds p14 with 1400 and place 9 holds p5 with 500; the character is the index's
        // parity.
        int i = 14 - place;
        EXPECT_EQ(top[size_t(place)], (Row{std::string("p") + std::to_string(i), 100 * i, i % 2}));
    }
    // Nothing was registered in mode 0.
    EXPECT_TRUE(Top(0).empty());
}

TEST_P(RankingStoreTest, SurvivesReopening) {
    ASSERT_EQ(store->Register(Record("ab", 10, 1, 0, 0)), StoreResult::Stored);
    ASSERT_EQ(store->Register(Record("cd", 20, 2, 1, 0)), StoreResult::Stored);
    // Closes the first store so the second handle sees only what reached the database.
    owned.reset();
    auto again = OpenForCheck(database);
    ASSERT_TRUE(again);
    RankingList list;
    ASSERT_TRUE(again->Top(0, list));
    // cd's 20 ranks above ab's 10 after the reopen, and the duplicate check still finds the first
    // record.
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"cd", 20, 1}, {"ab", 10, 0}}));
    EXPECT_EQ(again->Register(Record("ab", 10, 1, 0, 0)), StoreResult::Duplicate);
}

TEST(SqliteStore, DatabaseIsInWalMode) {
    TempDir dir;
    auto store = OpenForCheck(dir.File("ranking.db"));
    ASSERT_EQ(store->Register(Record("ab", 10, 1, 0, 0)), StoreResult::Stored);
    // A separate read-only connection reads the journal mode from the file itself, not from the
    // store's own connection.
    sqlite3* peek = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File("ranking.db").c_str(), &peek, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(peek, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(peek);
}

TEST_P(RankingStoreTest, VerifiedListHoldsEachNamesBestProvenRecord) {
    const ScoreRecord low = Record("ab", 10, 1, 0, 0), high = Record("ab", 50, 2, 0, 0);
    const ScoreRecord cd = Record("cd", 30, 3, 1, 0), ef = Record("ef", 30, 4, 0, 0);
    for (const ScoreRecord& r : {low, high, cd, ef}) ASSERT_EQ(store->Register(r), StoreResult::Stored);
    // Only an exact match marks: another character or frame count is
    // another game.
    EXPECT_EQ(store->MarkVerified(Record("ab", 10, 1, 1, 0)), MarkResult::Unknown);
    EXPECT_EQ(store->MarkVerified(Record("ab", 10, 9, 0, 0)), MarkResult::Unknown);
    EXPECT_EQ(store->MarkVerified(Record("zz", 10, 1, 0, 0)), MarkResult::Unknown);
    EXPECT_EQ(store->Count(), 4);
    RankingList verified;
    // With nothing marked, the verified list is empty but the call still succeeds.
    ASSERT_TRUE(store->TopVerified(0, verified));
    EXPECT_EQ(verified.count, 0);

    // Marked in an order unlike registration; the list below still follows registration order.
    for (const ScoreRecord& r : {ef, low, cd}) EXPECT_EQ(store->MarkVerified(r), MarkResult::Marked);
    EXPECT_EQ(store->MarkVerified(low), MarkResult::Marked);  // again: still marked, nothing else
    EXPECT_TRUE(store->IsVerified(low));
    // Only the exact record marked is verified, not the name's other records.
    EXPECT_FALSE(store->IsVerified(high));
    ASSERT_TRUE(store->TopVerified(0, verified));
    // ab's unproven 50 does not count; ties keep registration order.
    EXPECT_EQ(Rows(verified), (std::vector<Row>{{"cd", 30, 1}, {"ef", 30, 0}, {"ab", 10, 0}}));
    RankingList all;
    ASSERT_TRUE(store->Top(0, all));
    // The full list still shows ab's unmarked 50 with its flag false, while cd and ef carry the
    // flag set by their marks.
    EXPECT_EQ(Rows(all), (std::vector<Row>{{"ab", 50, 0}, {"cd", 30, 1}, {"ef", 30, 0}}));
    EXPECT_FALSE(all.rows[0].verified);
    EXPECT_TRUE(all.rows[1].verified);
    EXPECT_TRUE(all.rows[2].verified);
}

TEST(SqliteStore, OldDatabaseGainsTheVerifiedFlagOnce) {
    TempDir dir;
    const std::string path = dir.File("old.db");
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
    // Builds by hand a database in an earlier layout with no verified column, at user_version 1,
    // holding one ab record in both scores and best.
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
    // The first open must add the flag with the row unmarked; the mark made then must still be
    // there on the second open, so the upgrade does not run again and clear it.
    for (int open = 0; open < 2; ++open) {
        auto store = OpenForCheck(path);
        ASSERT_TRUE(store) << "open " << open;
        RankingList list;
        ASSERT_TRUE(store->Top(0, list));
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.rows[0].verified, open == 1);
        if (open == 0) {
            EXPECT_EQ(store->MarkVerified(Record("ab", 10, 1, 0, 0)), MarkResult::Marked);
        }
    }
}

TEST(SqliteStore, OpenFailsForAnUnusablePath) {
    TempDir dir;
    std::string error;
    // The folder does not exist, so the open fails and the error text must not be empty.
    EXPECT_FALSE(OpenScoreStore(dir.File("missing-folder/ranking.db"), error));
    EXPECT_FALSE(error.empty());
    // A backend that never opened serves nothing.
    CSqliteBackend closed;
    std::vector<SqlResult> results;
    EXPECT_EQ(closed.Run({{StatementId::Count, {}}}, &results), SqlOutcome::Failed);
}

TEST_P(RankingStoreTest, OperatorHidesDeletesBansAndFreesNames) {
    // ab has 50 and 30 in mode 0 and 20 in mode 1; cd has 40 in mode 0.
    for (const ScoreRecord& r : {Record("ab", 50, 1, 1, 0), Record("ab", 30, 2, 0, 0), Record("cd", 40, 3, 0, 0),
                                 Record("ab", 20, 4, 0, 1)}) {
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
    }
    std::vector<StoredRecord> listed;
    ASSERT_TRUE(store->ListByName("ab", listed));
    // All three of ab's records come back across both modes, with the 50 first and the mode 1
    // record last.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].score, 50);
    EXPECT_EQ(listed[2].mode, 1);
    // The 50's id is kept for the single-record operations below.
    const int64_t fifty = listed[0].id;

    // Hiding the best record lets the next one stand for the name; showing
    // it again restores it.
    EXPECT_EQ(store->SetHidden("ab", fifty, true, "ops"), 1);
    // With its 50 hidden, ab falls to its 30 and drops below cd's 40.
    EXPECT_EQ(Top(0), (std::vector<Row>{{"cd", 40, 0}, {"ab", 30, 0}}));
    ASSERT_TRUE(store->ListByName("ab", listed));
    EXPECT_TRUE(listed[0].hidden);
    EXPECT_EQ(store->SetHidden("ab", fifty, false, "ops"), 1);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"ab", 50, 1}, {"cd", 40, 0}}));
    // A hidden verified record leaves the verified list too.
    ASSERT_EQ(store->MarkVerified(Record("ab", 50, 1, 1, 0)), MarkResult::Marked);
    // An id of 0 applies to every record of the name: all three are hidden, so the mode 1 list
    // empties too.
    EXPECT_EQ(store->SetHidden("ab", 0, true, "ops"), 3);
    RankingList verified;
    ASSERT_TRUE(store->TopVerified(0, verified));
    EXPECT_EQ(verified.count, 0);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"cd", 40, 0}}));
    EXPECT_EQ(Top(1), (std::vector<Row>{}));
    // All three are shown again before the deletes.
    EXPECT_EQ(store->SetHidden("ab", 0, false, "ops"), 3);

    // Deleting the 50 leaves three records in all and ab back at 30.
    EXPECT_EQ(store->Delete("ab", fifty, "ops"), 1);
    EXPECT_EQ(store->Count(), 3);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"cd", 40, 0}, {"ab", 30, 0}}));
    // Id 0 deletes ab's remaining two records, leaving only cd in mode 0 and nothing in mode 1.
    EXPECT_EQ(store->Delete("ab", 0, "ops"), 2);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"cd", 40, 0}}));
    EXPECT_EQ(Top(1), (std::vector<Row>{}));

    // A banned name is hidden and registers nothing until unbanned.
    EXPECT_EQ(store->Ban("cd", "ops"), 1);
    EXPECT_EQ(Top(0), (std::vector<Row>{}));
    EXPECT_EQ(store->Register(Record("cd", 99, 9, 0, 0)), StoreResult::Banned);
    EXPECT_EQ(store->Count(), 1);
    EXPECT_EQ(store->Unban("cd", "ops"), 1);
    // After Unban the same record that was refused is stored and leads.
    EXPECT_EQ(store->Register(Record("cd", 99, 9, 0, 0)), StoreResult::Stored);
    EXPECT_EQ(Top(0), (std::vector<Row>{{"cd", 99, 0}}));

    // A name bound to a player's key is freed; other bindings stay.
    const char* bytes = GetParam() == Backend::Postgres ? "'\\x0102'::bytea" : "x'0102'";
    ASSERT_TRUE(RawSql(database, std::string("INSERT INTO name_keys (name, public_key, bound_at) VALUES ('ab', ") +
                                      bytes + ", 1), ('cd', " + bytes + ", 2)"));
    // FreeName returns the number of bindings removed: 1, then 0 once ab is free; the expected
    // trail below still lists both calls.
    EXPECT_EQ(store->FreeName("ab", "ops"), 1);
    EXPECT_EQ(store->FreeName("ab", "ops"), 0);
    EXPECT_EQ(store->FreeName("cd", "ops"), 1);

    // Each trail line is read as fields: 1 the operator, 2 the action and 3 the name.
    std::vector<std::vector<std::string>> trail;
    ASSERT_TRUE(store->AuditTrail(trail));
    std::vector<std::string> actions;
    for (const auto& line : trail) {
        EXPECT_EQ(line[1], "ops");
        actions.push_back(line[2] + " " + line[3]);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"hide ab", "show ab", "hide ab", "show ab", "delete ab", "delete ab",
                                                 "ban cd", "unban cd", "free-name ab", "free-name ab",
                                                 "free-name cd"}));
}

TEST_P(RankingStoreTest, ExportIsEachNamesBestAsCsv) {
    for (const ScoreRecord& r : {Record("ab", 50, 1, 1, 0), Record("ab", 30, 2, 0, 0), Record("cd", 40, 3, 0, 0),
                                 Record("ef", 20, 4, 1, 1)}) {
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
    }
    // Only cd's 40 is marked, so it is the single row exported with verified 1.
    ASSERT_EQ(store->MarkVerified(Record("cd", 40, 3, 0, 0)), MarkResult::Marked);
    // A name no registration can carry, as a damaged database might hold:
    // quoted, and not a formula to a spreadsheet.
    ASSERT_TRUE(RawSql(database, "INSERT INTO scores (name, mode, score, frame_count, player_character)"
                                  " VALUES ('=1+2,\"x\"', 1, 5, 9, 0)"));
    std::string csv;
    ASSERT_TRUE(store->ExportCsv(csv, "ops"));
    // One row per name with its best (ab's 30 is absent), listed by mode and then place. The raw
    // name gets a leading apostrophe, its quotes are doubled and the whole field is quoted because
    // of the comma.
    EXPECT_EQ(csv,
              "mode,place,name,score,character,frame_count,verified\n"
              "0,1,ab,50,1,1,0\n"
              "0,2,cd,40,0,3,1\n"
              "1,1,ef,20,1,4,0\n"
              "1,2,\"'=1+2,\"\"x\"\"\",5,0,9,0\n");
}

TEST_P(RankingStoreTest, RefusesASchemaNewerThanItKnows) {
    // The store is closed before its version is changed underneath it.
    owned.reset();
    // PostgreSQL keeps the version in a table row and SQLite in user_version; each is set to 99.
    ASSERT_TRUE(RawSql(database, GetParam() == Backend::Postgres ? "UPDATE korva_schema SET version = 99"
                                                                  : "PRAGMA user_version = 99"));
    std::string error;
    EXPECT_FALSE(OpenScoreStore(database, error));
    // The error must name both the found version and CurrentSchemaVersion(), and fit on one line.
    EXPECT_NE(error.find("version 99, newer than this server's " + std::to_string(CurrentSchemaVersion())),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Reads the whole file as binary; a file that cannot be opened yields an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A database at the current schema is opened, read and closed without a
// byte of it changing: the server starts on a full disk.
TEST(SqliteStore, OpeningACurrentDatabaseWritesNothing) {
    TempDir dir;
    const std::string path = dir.File("ranking.db");
    {
        // The first store is closed at the end of this block, before the file is read.
        auto store = OpenForCheck(path);
        ASSERT_EQ(store->Register(Record("ab", 10, 1, 0, 0)), StoreResult::Stored);
    }
    const std::string before = FileBytes(path);
    // Non-empty bytes show that the registration reached the file.
    ASSERT_FALSE(before.empty());
    {
        auto store = OpenForCheck(path);
        ASSERT_TRUE(store);
        RankingList list;
        ASSERT_TRUE(store->Top(0, list));
        EXPECT_EQ(list.count, 1);
    }
    // The file must match byte for byte after the second open and read.
    EXPECT_TRUE(FileBytes(path) == before);
}

// One instantiation per backend, each named by BackendName so that a failure shows which backend
// ran.
INSTANTIATE_TEST_SUITE_P(Sqlite, RankingStoreTest, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, RankingStoreTest, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
