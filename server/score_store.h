// Where registered scores live. The HTTP side sees only this interface, so
// the embedded SQLite file and a shared PostgreSQL answer alike.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "server/record.h"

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

// Every implementation is safe to call from several threads at once.
// A failure (false / Failed / -1) means "try again later": the caller
// answers 503, and LastError says why.
class CScoreStore {
public:
    virtual ~CScoreStore() = default;

    virtual StoreResult Register(const ScoreRecord& record) = 0;

    // The best ten names of a mode: each name once with its best score;
    // equal scores rank by which was registered first.
    virtual bool Top(int mode, RankingList& out) = 0;

    // Number of stored records (all modes).
    virtual int64_t Count() = 0;

    // Whether exactly this record (name, mode, score, frame count) is stored.
    virtual bool Contains(const ScoreRecord& record) = 0;

    // Cheap: whether requests can be served right now.
    virtual bool Healthy() = 0;

    virtual std::string LastError() = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is
// the path of a SQLite file. Null with error set when it cannot be opened.
std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& location, std::string& error);

bool IsPostgresLocation(const std::string& location);
