// The scores kept in PostgreSQL, for several server instances (on one or
// more machines) that share one ranking.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/sql_backend.h"

struct pg_conn;

// A small pool of connections. A request never waits for the database to
// come back: when no connection is up the call fails at once (the caller
// answers 503), and a background thread keeps reconnecting the broken ones.
class CPostgresBackend : public CSqlBackend {
public:
    explicit CPostgresBackend(int connections = 4);
    CPostgresBackend(const CPostgresBackend&) = delete;
    CPostgresBackend& operator=(const CPostgresBackend&) = delete;
    ~CPostgresBackend() override;

    // Only checks that the database answers; the pool opens in Ready.
    bool Open(const std::string& uri);
    void Close();

    Dialect Kind() const override { return Dialect::Postgres; }
    int SchemaVersion() override;
    bool Migrate(int target) override;
    bool Ready() override;
    SqlOutcome Run(std::initializer_list<SqlCall> calls, std::vector<SqlResult>* results) override;
    bool Up() override;
    PoolFigures Pool() override;
    std::string LastError() override;

private:
    struct Slot {
        pg_conn* conn = nullptr;
        bool busy = false;
        bool up = false;
    };
    class Lease;

    pg_conn* Connect(std::string& error, bool prepare);
    int Acquire();
    void Release(int slot);
    void Reconnect();
    void SetError(const std::string& error);
    bool RunOne(pg_conn* conn, const SqlCall& call, SqlResult* result);

    std::string uri;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots;
    std::atomic<int> upCount{0};
    bool stopping = false;
    std::thread reconnector;
    std::mutex errorLock;
    std::string lastError;
    std::atomic<uint64_t> waits{0};
    std::atomic<uint64_t> waitMicroseconds{0};
};
