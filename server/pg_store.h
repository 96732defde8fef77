// The scores kept in PostgreSQL, for several server instances (on one or
// more machines) that share one ranking.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/score_store.h"

struct pg_conn;

// A small pool of connections. A request never waits for the database to
// come back: when no connection is up the call fails at once (the caller
// answers 503), and a background thread keeps reconnecting the broken ones.
class CPostgresStore : public CScoreStore {
public:
    explicit CPostgresStore(int connections = 4);
    CPostgresStore(const CPostgresStore&) = delete;
    CPostgresStore& operator=(const CPostgresStore&) = delete;
    ~CPostgresStore() override;

    // Connects once, creates or migrates the schema and starts the pool.
    // False when the database cannot be reached or set up.
    bool Open(const std::string& uri);
    void Close();

    StoreResult Register(const ScoreRecord& record) override;
    bool Top(int mode, RankingList& out) override;
    int64_t Count() override;
    bool Contains(const ScoreRecord& record) override;
    bool Healthy() override;
    std::string LastError() override;

private:
    struct Slot {
        pg_conn* conn = nullptr;
        bool busy = false;
        bool up = false;
    };
    class Lease;

    pg_conn* Connect(std::string& error);
    int Acquire();
    void Release(int slot);
    void Reconnect();
    void SetError(const std::string& error);

    std::string uri;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots;
    std::atomic<int> upCount{0};
    bool stopping = false;
    std::thread reconnector;
    std::mutex errorLock;
    std::string lastError;
};
