// The scores in one SQLite file: the embedded default for a single machine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/sql_backend.h"

struct sqlite3;
struct sqlite3_stmt;

// One connection shared by the server's request threads; every call takes
// the lock, so SQLite sees one statement at a time. WAL with
// synchronous=FULL: a registration answered "ok" survives a power cut.
class CSqliteBackend : public CSqlBackend {
public:
    CSqliteBackend() = default;
    CSqliteBackend(const CSqliteBackend&) = delete;
    CSqliteBackend& operator=(const CSqliteBackend&) = delete;
    ~CSqliteBackend() override;

    // Opens (creating when needed) the file; writes nothing to an existing
    // database already in WAL mode.
    bool Open(const std::string& path);
    void Close();
    // SQLite's online backup of the whole database into a new file, taken
    // while registrations go on.
    bool Backup(const std::string& target);

    Dialect Kind() const override { return Dialect::Sqlite; }
    int SchemaVersion() override;
    bool Migrate(int target) override;
    bool Ready() override;
    SqlOutcome Run(std::initializer_list<SqlCall> calls, std::vector<SqlResult>* results) override;
    bool Up() override;
    PoolFigures Pool() override;
    std::string LastError() override;

private:
    bool Exec(const char* sql);
    void Fail(const char* what);
    bool RunOne(const SqlCall& call, SqlResult* result);
    int VersionLocked();
    void CloseLocked();

    std::mutex lock;
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, kMaxStatements> prepared{};
    std::string lastError;
    std::atomic<uint64_t> waits{0};
    std::atomic<uint64_t> waitMicroseconds{0};
};
