/*
 * Serves SQL calls from a fixed pool of libpq connections shared by several threads. Open only
 * records the URI and probes it, and SchemaVersion and Migrate each open and finish a connection
 * of their own. Ready fills every slot with a connection that has all statements prepared, then
 * starts the reconnect thread. Run leases one slot through Acquire and Release, which share one
 * mutex and condition variable with Reconnect and Close, and runs its calls inside a transaction
 * when there are several. Close stops the reconnect thread, waits for every lease and finishes all
 * connections.
 */
#include "server/pg_backend.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

// Makes libpq's message one line: trailing newlines and spaces are dropped and inner newlines
// become spaces. A null connection means none could be allocated.
std::string ConnError(PGconn* conn) {
    std::string text = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

// A pool slot held for one call; hands it back whatever path leaves.
class CPostgresBackend::Lease {
public:
    explicit Lease(CPostgresBackend& store) : owner(store), slot(store.Acquire()) {}
    ~Lease() {
        if (slot >= 0) owner.Release(slot);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* Conn() const { return slot >= 0 ? owner.slots[size_t(slot)].conn : nullptr; }

private:
    CPostgresBackend& owner;
    int slot;
};

CPostgresBackend::CPostgresBackend(int connections) : slots(size_t(connections < 1 ? 1 : connections)) {}

CPostgresBackend::~CPostgresBackend() { Close(); }

// This uses a mutex apart from the pool lock, because Acquire records errors while it already
// holds that lock.
void CPostgresBackend::SetError(const std::string& error) {
    std::lock_guard<std::mutex> guard(errorLock);
    lastError = error;
}

std::string CPostgresBackend::LastError() {
    std::lock_guard<std::mutex> guard(errorLock);
    return lastError;
}

// With prepare set, every statement is prepared under its own name, so Run can use any pooled
// connection. On any failure the connection is finished and error names the step that failed.
PGconn* CPostgresBackend::Connect(std::string& error, bool prepare) {
    // The caller's URI comes first and is expanded; the limits after it
    // override it, so neither a dead host nor a stuck query can hold a
    // request for long.
    const char* keys[] = {"dbname", "connect_timeout", "options", "application_name", "keepalives",
                          "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          nullptr};
    // connect_timeout and the keepalive times are in seconds, keepalives_count is a number of
    // probes, and statement_timeout and tcp_user_timeout are in milliseconds.
    const char* values[] = {uri.c_str(), "2", "-c statement_timeout=3000", "korvamoss-server", "1", "5", "2",
                            "2", "3000", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        error = "connect: " + ConnError(conn);
        PQfinish(conn);
        return nullptr;
    }
    for (int i = 0; prepare && i < StatementCount(); ++i) {
        auto id = StatementId(i);
        const char* name = StatementFor(id).name;
        Result prepared(PQprepare(conn, name, StatementText(id, Dialect::Postgres), 0, nullptr));
        if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK) {
            error = std::string("prepare ") + name + ": " + ConnError(conn);
            PQfinish(conn);
            return nullptr;
        }
    }
    return conn;
}

// The probe skips preparing, as SchemaVersion and Migrate do, so it does not depend on which
// tables exist; only Ready and Reconnect prepare.
bool CPostgresBackend::Open(const std::string& location) {
    uri = location;
    std::string error;
    PGconn* probe = Connect(error, false);
    if (probe == nullptr) {
        SetError(error);
        return false;
    }
    PQfinish(probe);
    return true;
}

namespace {

// Runs one command (or several, in one string); false with error set.
bool Command(PGconn* conn, const std::string& sql, std::string& error) {
    Result result(PQexec(conn, sql.c_str()));
    ExecStatusType status = PQresultStatus(result.r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
    error = ConnError(conn);
    return false;
}

// The version row, or 0 before there is one; -1 on failure.
int ReadVersion(PGconn* conn, std::string& error) {
    // to_regclass gives NULL rather than an error for a missing table, so a fresh database reads
    // as 0 instead of failing. Inside Migrate, such a failure would abort the transaction.
    Result exists(PQexec(conn, "SELECT to_regclass('korva_schema') IS NOT NULL"));
    if (PQresultStatus(exists.r) != PGRES_TUPLES_OK || PQntuples(exists.r) != 1) {
        error = ConnError(conn);
        return -1;
    }
    if (std::strcmp(PQgetvalue(exists.r, 0, 0), "t") != 0) return 0;
    Result result(PQexec(conn, "SELECT coalesce(max(version), 0) FROM korva_schema"));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK || PQntuples(result.r) != 1) {
        error = ConnError(conn);
        return -1;
    }
    return int(std::strtol(PQgetvalue(result.r, 0, 0), nullptr, 10));
}

}  // namespace

int CPostgresBackend::SchemaVersion() {
    std::string error;
    PGconn* conn = Connect(error, false);
    if (conn == nullptr) {
        SetError(error);
        return -1;
    }
    int version = ReadVersion(conn, error);
    if (version < 0) SetError("schema version: " + error);
    PQfinish(conn);
    return version;
}

// Runs each step above the stored version and at most target, in one transaction on a private
// connection. A failure leaves the transaction uncommitted, so finishing the connection discards
// it. Example: stored 1, target 3, steps 1 to 4: steps 2 and 3 run and the row ends at 3.
bool CPostgresBackend::Migrate(int target) {
    std::string error;
    PGconn* conn = Connect(error, false);
    if (conn == nullptr) {
        SetError(error);
        return false;
    }
    // Instances starting together queue on the advisory lock; each then
    // reads the version the one before it left.
    bool ok = Command(conn, "SET client_min_messages = warning", error) && Command(conn, "BEGIN", error) &&
              Command(conn, "SELECT pg_advisory_xact_lock(4174101)", error) &&
              Command(conn, "CREATE TABLE IF NOT EXISTS korva_schema (version integer NOT NULL)", error);
    int version = ok ? ReadVersion(conn, error) : -1;
    ok = ok && version >= 0;
    if (ok && version == 0) {
        ok = Command(conn, "INSERT INTO korva_schema (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM korva_schema)",
                     error);
    }
    int count = 0;
    const Migration* steps = Migrations(count);
    for (int i = 0; ok && i < count; ++i) {
        if (steps[i].version <= version || steps[i].version > target) continue;
        // The row is updated after each step in the same transaction, so it never names a step
        // that was rolled back.
        ok = Command(conn, steps[i].postgres, error) &&
             Command(conn, "UPDATE korva_schema SET version = " + std::to_string(steps[i].version), error);
    }
    ok = ok && Command(conn, "COMMIT", error);
    if (!ok) SetError("migrate: " + error);
    PQfinish(conn);
    return ok;
}

// If any slot fails, Close finishes the slots already opened and leaves stopping set, so Acquire
// then fails at once.
bool CPostgresBackend::Ready() {
    std::string error;
    for (Slot& slot : slots) {
        slot.conn = Connect(error, true);
        if (slot.conn == nullptr) {
            SetError(error);
            Close();
            return false;
        }
        slot.up = true;
        ++upCount;
    }
    stopping = false;
    reconnector = std::thread([this] { Reconnect(); });
    return true;
}

// Order matters here. stopping is set under the lock so Reconnect and waiting Acquire calls see
// it, and the thread is joined before any slot changes. Connections are finished only once no
// lease is busy, however long that takes.
void CPostgresBackend::Close() {
    {
        std::unique_lock<std::mutex> guard(lock);
        stopping = true;
        changed.notify_all();
    }
    if (reconnector.joinable()) reconnector.join();
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] {
        for (const Slot& s : slots) {
            if (s.busy) return false;
        }
        return true;
    });
    for (Slot& slot : slots) {
        PQfinish(slot.conn);
        slot.conn = nullptr;
        if (slot.up) --upCount;
        slot.up = false;
    }
}

// Fails at once when no slot is up or the pool is stopping. Otherwise it scans for a slot that is
// up and idle, and waits for releases until 2 seconds after the call, rescanning on each wake-up.
int CPostgresBackend::Acquire() {
    std::unique_lock<std::mutex> guard(lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool waited = false;
    auto started = std::chrono::steady_clock::now();
    while (true) {
        if (upCount.load() == 0 || stopping) {
            SetError("database unavailable");
            return -1;
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].up && !slots[i].busy) {
                slots[i].busy = true;
                // Only a lease that had to wait is counted, timed from its first failed scan: a
                // slot freed 300 ms later adds 1 wait and 300000 microseconds.
                if (waited) {
                    waits.fetch_add(1, std::memory_order_relaxed);
                    waitMicroseconds.fetch_add(
                        uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count()),
                        std::memory_order_relaxed);
                }
                return int(i);
            }
        }
        if (!waited) {
            waited = true;
            started = std::chrono::steady_clock::now();
        }
        if (changed.wait_until(guard, deadline) == std::cv_status::timeout) {
            waits.fetch_add(1, std::memory_order_relaxed);
            SetError("database busy");
            return -1;
        }
    }
}

// A connection that libpq no longer reports as OK is marked down for the reconnect thread, and
// upCount drops so Acquire and Up see it.
void CPostgresBackend::Release(int index) {
    std::lock_guard<std::mutex> guard(lock);
    Slot& slot = slots[size_t(index)];
    slot.busy = false;
    if (slot.up && PQstatus(slot.conn) != CONNECTION_OK) {
        slot.up = false;
        --upCount;
    }
    changed.notify_all();
}

// Reopens the first slot that is down and idle, with the lock released so leases go on meanwhile.
// When none is broken it sleeps up to 500 ms or until notified.
void CPostgresBackend::Reconnect() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        int broken = -1;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].up && !slots[i].busy) {
                broken = int(i);
                break;
            }
        }
        if (broken < 0) {
            changed.wait_for(guard, std::chrono::milliseconds(500));
            continue;
        }
        Slot& slot = slots[size_t(broken)];
        slot.busy = true;
        PGconn* old = slot.conn;
        slot.conn = nullptr;
        guard.unlock();
        PQfinish(old);
        std::string error;
        PGconn* fresh = Connect(error, true);
        if (fresh == nullptr) SetError(error);
        guard.lock();
        slot.conn = fresh;
        slot.busy = false;
        if (fresh != nullptr) {
            slot.up = true;
            ++upCount;
        } else {
            // The database is still away: try again shortly, not in a loop.
            changed.wait_for(guard, std::chrono::milliseconds(250));
        }
        changed.notify_all();
    }
}

bool CPostgresBackend::Up() { return upCount.load() > 0; }

PoolFigures CPostgresBackend::Pool() {
    PoolFigures figures;
    figures.size = int(slots.size());
    figures.up = upCount.load();
    figures.waits = waits.load(std::memory_order_relaxed);
    figures.waitSeconds = double(waitMicroseconds.load(std::memory_order_relaxed)) / 1e6;
    return figures;
}

bool CPostgresBackend::RunOne(PGconn* conn, const SqlCall& call, SqlResult* result) {
    std::vector<std::string> texts;
    texts.reserve(call.params.size());
    for (const SqlParam& param : call.params) texts.push_back(param.isText ? param.text : std::to_string(param.number));
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < texts.size(); ++i) {
        values.push_back(texts[i].c_str());
        // libpq reads text parameters up to their terminator and uses the length only for binary
        // ones, whose bytes may contain zeros.
        lengths.push_back(int(texts[i].size()));
        // Bytes go in binary form, which for bytea is the bytes themselves.
        formats.push_back(call.params[i].isBytes ? 1 : 0);
    }
    const char* name = StatementFor(call.id).name;
    Result answer(PQexecPrepared(conn, name, int(values.size()), values.data(), lengths.data(), formats.data(), 0));
    ExecStatusType status = PQresultStatus(answer.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        SetError(std::string(name) + ": " + ConnError(conn));
        return false;
    }
    if (result == nullptr) return true;
    int rows = PQntuples(answer.r), columns = PQnfields(answer.r);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string>& row = result->rows.emplace_back();
        for (int c = 0; c < columns; ++c) row.emplace_back(PQgetvalue(answer.r, r, c), size_t(PQgetlength(answer.r, r, c)));
    }
    const char* tuples = PQcmdTuples(answer.r);
    // Only commands report a count: a reply of UPDATE 3 gives 3, while a SELECT gives 0.
    result->changed = tuples[0] != '\0' && status == PGRES_COMMAND_OK ? std::strtoll(tuples, nullptr, 10) : 0;
    return true;
}

// Several calls run in one transaction, and a mustChange call that changed no row stops the run,
// rolls back and gives Declined. A single call runs alone, so declining it leaves nothing to undo.
SqlOutcome CPostgresBackend::Run(std::initializer_list<SqlCall> calls, std::vector<SqlResult>* results) {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return SqlOutcome::Failed;
    if (results != nullptr) results->assign(calls.size(), SqlResult{});
    bool transaction = calls.size() > 1;
    std::string error;
    if (transaction && !Command(conn, "BEGIN", error)) {
        SetError("begin: " + error);
        return SqlOutcome::Failed;
    }
    size_t i = 0;
    bool ok = true, declined = false;
    for (const SqlCall& call : calls) {
        SqlResult own;
        // A local catches the answer when results is null, so mustChange can still read changed.
        SqlResult* result = results != nullptr ? &(*results)[i] : &own;
        ok = RunOne(conn, call, result);
        if (!ok) break;
        if (call.mustChange && result->changed == 0) {
            declined = true;
            break;
        }
        ++i;
    }
    if (transaction) {
        if (ok && !declined && !Command(conn, "COMMIT", error)) {
            SetError("commit: " + error);
            ok = false;
        }
        // This also follows a failed COMMIT; its own error is ignored because the outcome is
        // already Failed.
        if (!ok || declined) Command(conn, "ROLLBACK", error);
    }
    if (!ok) return SqlOutcome::Failed;
    return declined ? SqlOutcome::Declined : SqlOutcome::Ok;
}

bool IsPostgresLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}
