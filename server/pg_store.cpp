/*
 * Keeps score records and each name's best score in PostgreSQL, in tables shared by server
 * instances. Open applies the whole schema script on a connection of its own, then fills a fixed
 * pool of connections that each prepare every statement in kStatements, and starts a thread that
 * reopens broken ones. Each store call leases a slot through Acquire and Release, which share one
 * mutex and condition variable with Reconnect and Close. The call runs one prepared statement with
 * text parameters and turns the reply into its result. Close stops the thread, waits for leases
 * and finishes every connection.
 */
#include "server/pg_store.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Text parameters only; the types are fixed in the prepared statements.
constexpr Oid kText = 25;
// 23 is int4 and 20 is int8 (25 above is text), the built-in type numbers PostgreSQL gives these
// types.
constexpr Oid kInt4 = 23;
constexpr Oid kInt8 = 20;

// Serialised with an advisory lock, so instances starting together do not
// race each other's CREATE statements. The version row is where later
// migrations start from.
const char kSchema[] =
    "SET client_min_messages = warning;"
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(4174101);"
    "CREATE TABLE IF NOT EXISTS korva_schema (version integer NOT NULL);"
    "INSERT INTO korva_schema (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM korva_schema);"
    "CREATE TABLE IF NOT EXISTS scores ("
    "  id bigserial PRIMARY KEY,"
    "  name text NOT NULL,"
    "  mode smallint NOT NULL,"
    "  score integer NOT NULL,"
    "  frame_count bigint NOT NULL,"
    "  player_character smallint NOT NULL,"
    "  UNIQUE (name, mode, score, frame_count));"
    "CREATE TABLE IF NOT EXISTS best ("
    "  mode smallint NOT NULL,"
    "  name text NOT NULL,"
    "  score integer NOT NULL,"
    "  player_character smallint NOT NULL,"
    "  score_id bigint NOT NULL REFERENCES scores(id),"
    "  PRIMARY KEY (mode, name));"
    "CREATE INDEX IF NOT EXISTS best_order ON best (mode, score DESC, score_id);"
    "UPDATE korva_schema SET version = 1 WHERE version < 1;"
    // Proof by replay: records from before it stay unverified.
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS verified boolean NOT NULL DEFAULT false;"
    "CREATE INDEX IF NOT EXISTS scores_verified ON scores (mode, name, score DESC, id) WHERE verified;"
    "UPDATE korva_schema SET version = 2 WHERE version < 2;"
    "COMMIT;";

// One statement, so one transaction and one round trip. A repeat of a
// record inserts nothing and so cannot touch the best table; only a
// strictly higher score replaces a name's best (upsert re-checks the row it
// locked, so concurrent instances agree).
const char kRegister[] =
    "WITH ins AS ("
    "  INSERT INTO scores (name, mode, score, frame_count, player_character)"
    "  VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING RETURNING id),"
    " up AS ("
    "  INSERT INTO best (mode, name, score, player_character, score_id)"
    "  SELECT $2, $1, $3, $5, id FROM ins"
    "  ON CONFLICT (mode, name) DO UPDATE SET"
    "   score = excluded.score, player_character = excluded.player_character,"
    "   score_id = excluded.score_id"
    "  WHERE excluded.score > best.score)"
    " SELECT count(*) FROM ins";

// Gives each name's best from best, with its record's verified flag. Equal scores list the lower
// score_id first: two scores of 900 with ids 7 and 4 put id 4 first.
const char kTop[] =
    "SELECT b.name, b.score, b.player_character, s.verified FROM best b JOIN scores s ON s.id = b.score_id"
    " WHERE b.mode = $1 ORDER BY b.score DESC, b.score_id ASC LIMIT 10";

// Each name's best verified record, equal scores by registration order as in
// the full list.
const char kTopVerified[] =
    "SELECT name, score, player_character, true FROM ("
    "  SELECT name, score, player_character, id,"
    "   row_number() OVER (PARTITION BY name ORDER BY score DESC, id) AS place"
    "  FROM scores WHERE mode = $1 AND verified) AS v"
    " WHERE place = 1 ORDER BY score DESC, id LIMIT 10";

// Matches all five fields, character included, so a record that differs only there updates no row.
// A row already verified still counts as updated.
const char kMarkVerified[] =
    "UPDATE scores SET verified = true"
    " WHERE name = $1 AND mode = $2 AND score = $3 AND frame_count = $4 AND player_character = $5";

// The four fields form the unique key of scores, so at most one row comes back.
const char kFindVerified[] =
    "SELECT verified FROM scores WHERE name = $1 AND mode = $2 AND score = $3 AND frame_count = $4";

const char kCount[] = "SELECT count(*) FROM scores";

const char kFind[] = "SELECT 1 FROM scores WHERE name = $1 AND mode = $2 AND score = $3 AND frame_count = $4";

// count is the number of $n parameters, and only the first count entries of types are used.
struct Prepared {
    const char* name;
    const char* sql;
    int count;
    Oid types[5];
};

// These names are the ones the calls below execute, and Connect prepares all of them on every
// connection.
const Prepared kStatements[] = {
    {"register", kRegister, 5, {kText, kInt4, kInt4, kInt8, kInt4}},
    {"top", kTop, 1, {kInt4}},
    {"count", kCount, 0, {}},
    {"find", kFind, 4, {kText, kInt4, kInt4, kInt8}},
    {"top_verified", kTopVerified, 1, {kInt4}},
    {"mark_verified", kMarkVerified, 5, {kText, kInt4, kInt4, kInt8, kInt4}},
    {"find_verified", kFindVerified, 4, {kText, kInt4, kInt4, kInt8}},
};

struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

// Makes libpq's message one line. A null connection means none could be allocated.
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
class CPostgresStore::Lease {
public:
    explicit Lease(CPostgresStore& store) : owner(store), slot(store.Acquire()) {}
    ~Lease() {
        if (slot >= 0) owner.Release(slot);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* Conn() const { return slot >= 0 ? owner.slots[size_t(slot)].conn : nullptr; }

private:
    CPostgresStore& owner;
    int slot;
};

CPostgresStore::CPostgresStore(int connections) : slots(size_t(connections < 1 ? 1 : connections)) {}

CPostgresStore::~CPostgresStore() { Close(); }

void CPostgresStore::SetError(const std::string& error) {
    std::lock_guard<std::mutex> guard(errorLock);
    lastError = error;
}

std::string CPostgresStore::LastError() {
    std::lock_guard<std::mutex> guard(errorLock);
    return lastError;
}

// Opens one pooled connection with the limits below and every statement of kStatements prepared
// with its declared types. On any failure the connection is finished and error names the step.
PGconn* CPostgresStore::Connect(std::string& error) {
    // The caller's URI comes first and is expanded; the limits after it
    // override it, so neither a dead host nor a stuck query can hold a
    // request for long.
    const char* keys[] = {"dbname", "connect_timeout", "options", "application_name", "keepalives",
                          "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          nullptr};
    // connect_timeout and the keepalive times are in seconds, statement_timeout and
    // tcp_user_timeout in milliseconds.
    const char* values[] = {uri.c_str(), "2", "-c statement_timeout=3000", "korvamoss-server", "1", "5", "2",
                            "2", "3000", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        error = "connect: " + ConnError(conn);
        PQfinish(conn);
        return nullptr;
    }
    for (const Prepared& p : kStatements) {
        // A zero count passes no type array, matching the count statement's empty list.
        Result prepared(PQprepare(conn, p.name, p.sql, p.count, p.count > 0 ? p.types : nullptr));
        if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK) {
            error = std::string("prepare ") + p.name + ": " + ConnError(conn);
            PQfinish(conn);
            return nullptr;
        }
    }
    return conn;
}

// Runs the schema on a separate connection first, so the pool's statements are prepared against
// tables that exist. If any slot then fails, Close finishes the slots already opened and leaves
// stopping set.
bool CPostgresStore::Open(const std::string& location) {
    uri = location;
    std::string error;
    PGconn* first = nullptr;
    {
        // Only a 5-second connect limit and the name are set here; unlike Connect, no
        // statement_timeout is passed.
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {uri.c_str(), "5", "korvamoss-server", nullptr};
        first = PQconnectdbParams(keys, values, 1);
        if (first == nullptr || PQstatus(first) != CONNECTION_OK) {
            SetError("connect: " + ConnError(first));
            PQfinish(first);
            return false;
        }
        // PQexec runs the whole script and returns the last statement's result, or the one that
        // stopped it, so COMMAND_OK means the COMMIT was reached.
        Result schema(PQexec(first, kSchema));
        bool ok = PQresultStatus(schema.r) == PGRES_COMMAND_OK;
        if (!ok) SetError("schema: " + ConnError(first));
        PQfinish(first);
        if (!ok) return false;
    }
    for (Slot& slot : slots) {
        slot.conn = Connect(error);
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

// Stopping is set under the lock so Reconnect and waiting Acquire calls see it. The thread is
// joined before any slot changes, and connections are finished only once no lease is busy.
void CPostgresStore::Close() {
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

// Fails at once when no slot is up or the pool is stopping. Otherwise it takes the first slot that
// is up and idle, waiting for releases until 2 seconds after the call and rescanning on each
// wake-up.
int CPostgresStore::Acquire() {
    std::unique_lock<std::mutex> guard(lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
        if (upCount.load() == 0 || stopping) {
            SetError("database unavailable");
            return -1;
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].up && !slots[i].busy) {
                slots[i].busy = true;
                return int(i);
            }
        }
        if (changed.wait_until(guard, deadline) == std::cv_status::timeout) {
            SetError("database busy");
            return -1;
        }
    }
}

// A connection that libpq no longer reports as OK is marked down for Reconnect, and upCount drops
// so Acquire and Healthy see it.
void CPostgresStore::Release(int index) {
    std::lock_guard<std::mutex> guard(lock);
    Slot& slot = slots[size_t(index)];
    slot.busy = false;
    if (slot.up && PQstatus(slot.conn) != CONNECTION_OK) {
        slot.up = false;
        --upCount;
    }
    changed.notify_all();
}

// Reopens the first slot that is down and idle, with the lock released so leases go on. With none
// broken it sleeps up to 500 ms or until notified.
void CPostgresStore::Reconnect() {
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
        // The slot stays busy while the lock is dropped, so no scan takes it as idle.
        slot.busy = true;
        PGconn* old = slot.conn;
        slot.conn = nullptr;
        guard.unlock();
        PQfinish(old);
        std::string error;
        PGconn* fresh = Connect(error);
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

// True while at least one slot is up; upCount is read without the pool lock.
bool CPostgresStore::Healthy() { return upCount.load() > 0; }

namespace {

// A record as the text parameters of the record statements: name, mode,
// score, frame count, character (the look-ups take the first four).
struct RecordParams {
    // values point into this object's own strings and into record.name, so they are valid only
    // while both live unchanged. The strings are declared before values, so they are built first.
    explicit RecordParams(const ScoreRecord& record)
        : mode(std::to_string(record.mode)), score(std::to_string(record.score)),
          frames(std::to_string(record.frameCount)), character(std::to_string(record.character)),
          values{record.name, mode.c_str(), score.c_str(), frames.c_str(), character.c_str()} {}
    std::string mode, score, frames, character;
    const char* values[5];
};

}  // namespace

// The statement returns how many rows it inserted: "1" means Stored and "0" means the record was
// already there (Duplicate). Anything other than exactly one row is Failed.
StoreResult CPostgresStore::Register(const ScoreRecord& record) {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return StoreResult::Failed;
    const RecordParams params(record);
    // Null lengths and formats send all five values as text, which the server converts to the
    // prepared types.
    Result result(PQexecPrepared(conn, "register", 5, params.values, nullptr, nullptr, 0));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK || PQntuples(result.r) != 1) {
        SetError("register: " + ConnError(conn));
        return StoreResult::Failed;
    }
    return std::strcmp(PQgetvalue(result.r, 0, 0), "0") == 0 ? StoreResult::Duplicate : StoreResult::Stored;
}

bool CPostgresStore::Top(int mode, RankingList& out) { return ReadTop("top", mode, out); }

bool CPostgresStore::TopVerified(int mode, RankingList& out) { return ReadTop("top_verified", mode, out); }

// out is reset first, so a failure leaves an empty list. At most kRankingPlaces rows are kept,
// whatever the statement returns.
bool CPostgresStore::ReadTop(const char* statement, int mode, RankingList& out) {
    out = RankingList{};
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return false;
    std::string modeText = std::to_string(mode);
    const char* params[] = {modeText.c_str()};
    Result result(PQexecPrepared(conn, statement, 1, params, nullptr, nullptr, 0));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK) {
        SetError(std::string(statement) + ": " + ConnError(conn));
        return false;
    }
    int rows = PQntuples(result.r);
    for (int i = 0; i < rows && out.count < kRankingPlaces; ++i) {
        RankingRow& row = out.rows[size_t(out.count++)];
        row.name = PQgetvalue(result.r, i, 0);
        row.score = int32_t(std::strtol(PQgetvalue(result.r, i, 1), nullptr, 10));
        row.character = int(std::strtol(PQgetvalue(result.r, i, 2), nullptr, 10));
        // Booleans arrive as the text "t" or "f".
        row.verified = std::strcmp(PQgetvalue(result.r, i, 3), "t") == 0;
    }
    return true;
}

// Unknown when no row matched all five fields; Failed when the lease or the statement failed.
MarkResult CPostgresStore::MarkVerified(const ScoreRecord& record) {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return MarkResult::Failed;
    const RecordParams params(record);
    Result result(PQexecPrepared(conn, "mark_verified", 5, params.values, nullptr, nullptr, 0));
    if (PQresultStatus(result.r) != PGRES_COMMAND_OK) {
        SetError("mark verified: " + ConnError(conn));
        return MarkResult::Failed;
    }
    // PQcmdTuples gives the row count as text, for example "1" for one updated row.
    return std::strcmp(PQcmdTuples(result.r), "0") == 0 ? MarkResult::Unknown : MarkResult::Marked;
}

// False covers no lease, a failed query, no matching row and an unverified row alike.
bool CPostgresStore::IsVerified(const ScoreRecord& record) {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return false;
    const RecordParams params(record);  // the first four: name, mode, score, frames
    Result result(PQexecPrepared(conn, "find_verified", 4, params.values, nullptr, nullptr, 0));
    return PQresultStatus(result.r) == PGRES_TUPLES_OK && PQntuples(result.r) == 1 &&
           std::strcmp(PQgetvalue(result.r, 0, 0), "t") == 0;
}

// Returns -1 on failure; otherwise the total number of records across every mode.
int64_t CPostgresStore::Count() {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return -1;
    Result result(PQexecPrepared(conn, "count", 0, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK || PQntuples(result.r) != 1) {
        SetError("count: " + ConnError(conn));
        return -1;
    }
    return std::strtoll(PQgetvalue(result.r, 0, 0), nullptr, 10);
}

// True only when exactly one row matches; a failure also gives false.
bool CPostgresStore::Contains(const ScoreRecord& record) {
    Lease lease(*this);
    PGconn* conn = lease.Conn();
    if (conn == nullptr) return false;
    const RecordParams params(record);  // the first four: name, mode, score, frames
    Result result(PQexecPrepared(conn, "find", 4, params.values, nullptr, nullptr, 0));
    return PQresultStatus(result.r) == PGRES_TUPLES_OK && PQntuples(result.r) == 1;
}

bool IsPostgresLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}
