// The scores registered with the server, kept in one SQLite file: the
// embedded default for a single machine.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "server/score_store.h"

struct sqlite3;
struct sqlite3_stmt;

// One connection shared by the server's worker threads; every call takes
// the store's lock, so SQLite sees one statement at a time.
class CRankingStore : public CScoreStore {
public:
    CRankingStore() = default;
    CRankingStore(const CRankingStore&) = delete;
    CRankingStore& operator=(const CRankingStore&) = delete;
    ~CRankingStore() override;

    // Opens (creating when needed) the database at path. On failure returns
    // false and lastError says why.
    bool Open(const std::string& path);
    void Close();

    StoreResult Register(const ScoreRecord& record) override;
    bool Top(int mode, RankingList& out) override;
    int64_t Count() override;
    bool Contains(const ScoreRecord& record) override;
    bool Healthy() override;
    std::string LastError() override;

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
    sqlite3_stmt* findScore = nullptr;
    std::string lastError;
};
