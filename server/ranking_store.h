// The scores registered with the server, kept in SQLite, and the per-mode
// top ten that the ranking answers and the product page are built from.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/record.h"

struct sqlite3;
struct sqlite3_stmt;

constexpr int kRankingPlaces = 10;
constexpr int kModeCount = 2;

struct RankingRow {
    std::string name;
    int32_t score = 0;
    int character = 0;
};

struct RankingList {
    std::array<RankingRow, kRankingPlaces> rows;
    int count = 0;  // rows[0..count) are filled, best first
};

enum class StoreResult { Stored, Duplicate, Failed };

// One connection shared by the server's worker threads; every call takes
// the store's lock, so SQLite sees one statement at a time.
class CRankingStore {
public:
    CRankingStore() = default;
    CRankingStore(const CRankingStore&) = delete;
    CRankingStore& operator=(const CRankingStore&) = delete;
    virtual ~CRankingStore();

    // Opens (creating when needed) the database at path. On failure returns
    // false and lastError says why.
    bool Open(const std::string& path);
    void Close();

    StoreResult Register(const ScoreRecord& record);

    // The best ten names of a mode: each name once with its best score;
    // equal scores rank by which was registered first.
    bool Top(int mode, RankingList& out);

    // Number of stored records (all modes).
    int64_t Count();

    const std::string& LastError() const { return lastError; }

private:
    bool Exec(const char* sql);
    bool Prepare(const char* sql, sqlite3_stmt** statement);
    void Fail(const char* what);
    void CloseLocked();

    std::mutex lock;
    sqlite3* db = nullptr;
    sqlite3_stmt* insertScore = nullptr;
    sqlite3_stmt* raiseBest = nullptr;
    sqlite3_stmt* selectTop = nullptr;
    sqlite3_stmt* countScores = nullptr;
    std::string lastError;
};
