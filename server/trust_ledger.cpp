// One set of statements for both databases: they are written in the SQL
// the two share (text parameters $1.., ON CONFLICT, RETURNING), and a thin
// connection below runs them on SQLite or PostgreSQL. Keys and ticket ids
// are stored as lowercase hex so both keep them alike.
#include "server/trust_ledger.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Created where missing. Every table and index name carries the game's
// prefix so nothing collides with the score tables.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS korva_name_keys ("
    " name text PRIMARY KEY, public_key text NOT NULL, bound_at bigint NOT NULL)",
    "CREATE TABLE IF NOT EXISTS korva_tickets_used ("
    " ticket_id text PRIMARY KEY, issued bigint NOT NULL)",
    "CREATE INDEX IF NOT EXISTS korva_tickets_used_issued ON korva_tickets_used (issued)",
    // Press figures of each verified game, for the operator.
    "CREATE TABLE IF NOT EXISTS korva_verified_games ("
    " ticket_id text PRIMARY KEY, name text NOT NULL, mode integer NOT NULL, score integer NOT NULL,"
    " frame_count bigint NOT NULL, player_character integer NOT NULL, presses integer NOT NULL,"
    " shortest_interval integer NOT NULL, score_id bigint)",
    // As `best` is to every record: one row per mode and name.
    "CREATE TABLE IF NOT EXISTS korva_best_verified ("
    " mode integer NOT NULL, name text NOT NULL, score integer NOT NULL, player_character integer NOT NULL,"
    " score_id bigint NOT NULL, PRIMARY KEY (mode, name))",
    "CREATE INDEX IF NOT EXISTS korva_best_verified_order ON korva_best_verified (mode, score DESC, score_id)",
};

// Indexes kStatements: the order of these names must match the order of the strings there, and
// kStatementCount sizes both the SQLite array of prepared statements and the PostgreSQL names.
enum Statement {
    kKeyOf, kBindKey, kForgetTickets, kUseTicket, kAddGame, kRaiseBest, kTop, kFacts, kFreeName,
    kStatementCount
};

// Every parameter arrives as text. The CASTs in kAddGame give its values their column types, while
// the other statements leave the conversion to each database. kUseTicket returns a row only when
// its insert happens, and kAddGame returns score_id only for a game not yet stored; callers read
// an empty result as "already on file".
const char* const kStatements[kStatementCount] = {
    "SELECT public_key FROM korva_name_keys WHERE name = $1",
    "INSERT INTO korva_name_keys (name, public_key, bound_at) VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING",
    "DELETE FROM korva_tickets_used WHERE issued < $1",
    "INSERT INTO korva_tickets_used (ticket_id, issued) VALUES ($1, $2) ON CONFLICT (ticket_id) DO NOTHING"
    " RETURNING 1",
    // The registration's id orders equal scores as the full list does.
    "INSERT INTO korva_verified_games (ticket_id, name, mode, score, frame_count, player_character, presses,"
    " shortest_interval, score_id) SELECT CAST($1 AS text), CAST($2 AS text), CAST($3 AS integer),"
    " CAST($4 AS integer), CAST($5 AS bigint), CAST($6 AS integer), CAST($7 AS integer), CAST($8 AS integer),"
    " (SELECT id FROM scores WHERE name = CAST($2 AS text) AND mode = CAST($3 AS integer)"
    "   AND score = CAST($4 AS integer) AND frame_count = CAST($5 AS bigint))"
    // SQLite needs the WHERE to tell the upsert's ON from a join's.
    " WHERE true ON CONFLICT (ticket_id) DO NOTHING RETURNING score_id",
    // Only a strictly higher score replaces a name's best verified score.
    "INSERT INTO korva_best_verified (mode, name, score, player_character, score_id)"
    " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (mode, name) DO UPDATE SET"
    "  score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
    " WHERE excluded.score > korva_best_verified.score",
    "SELECT name, score, player_character FROM korva_best_verified WHERE mode = $1"
    " ORDER BY score DESC, score_id LIMIT 10",
    "SELECT presses, shortest_interval FROM korva_verified_games WHERE ticket_id = $1",
    "DELETE FROM korva_name_keys WHERE name = $1",
};

// One statement with its parameters in $1, $2 order, all as text.
struct Step {
    Statement statement;
    Row params;
};

// Two lowercase hex digits per byte, high nibble first: byte 0xAB gives "ab". Stored keys are
// compared with this text, so the digits must stay lowercase.
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The database below the ledger: runs a few steps in one transaction and
// hands back the rows of the last one.
class CLedgerDb {
public:
    virtual ~CLedgerDb() = default;
    // Runs the steps in order, inside one transaction when there are two or more; on success, rows
    // holds the last step's rows. On failure, error is set and a multi-step run is rolled back
    // where the connection allows it.
    virtual bool Run(const std::vector<Step>& steps, Rows& rows, std::string& error) = 0;
};

// One SQLite connection opened with SQLITE_OPEN_NOMUTEX, so the member mutex serializes every Run
// on it.
class CSqliteLedgerDb : public CLedgerDb {
public:
    ~CSqliteLedgerDb() override {
        // Statements are finalized before sqlite3_close, since a still-prepared statement keeps
        // the connection from closing. Null entries left by a failed Open are harmless to
        // sqlite3_finalize.
        for (sqlite3_stmt* s : prepared) sqlite3_finalize(s);
        sqlite3_close(db);
    }

    bool Open(const std::string& path, std::string& error) {
        // sqlite3_open_v2 usually hands back a connection even on failure, so sqlite3_errmsg(db)
        // can still describe the error, and the destructor closes it either way.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = std::string("open: ") + sqlite3_errmsg(db);
            return false;
        }
        // Waits up to 5000 ms for a lock held by another connection before a step reports busy.
        sqlite3_busy_timeout(db, 5000);
        // The score store has made the file WAL; FULL makes a spent ticket
        // survive a power cut like an answered registration does.
        if (!Exec("PRAGMA synchronous = FULL", error) || !Exec("BEGIN IMMEDIATE", error)) return false;
        // The schema runs inside the BEGIN IMMEDIATE transaction, which takes the write lock at
        // once, so concurrent openers create the tables one at a time.
        for (const char* sql : kSchema) {
            if (!Exec(sql, error)) {
                Exec("ROLLBACK", error);
                return false;
            }
        }
        if (!Exec("COMMIT", error)) return false;
        // Each statement is prepared once with SQLITE_PREPARE_PERSISTENT because it is reused by
        // every Run. An error here leaves the statements already prepared for the destructor to
        // finalize.
        for (int k = 0; k < kStatementCount; ++k) {
            if (sqlite3_prepare_v3(db, kStatements[k], -1, SQLITE_PREPARE_PERSISTENT, &prepared[k], nullptr) !=
                SQLITE_OK) {
                error = std::string("prepare: ") + sqlite3_errmsg(db);
                return false;
            }
        }
        return true;
    }

    bool Run(const std::vector<Step>& steps, Rows& rows, std::string& error) override {
        std::lock_guard<std::mutex> guard(lock);
        // A single step runs in SQLite's implicit transaction, so BEGIN and COMMIT are needed only
        // for two or more steps.
        const bool transaction = steps.size() > 1;
        if (transaction && !Exec("BEGIN IMMEDIATE", error)) return false;
        bool ok = true;
        for (const Step& step : steps) {
            // Cleared at each step, so only the last step's rows survive.
            rows.clear();
            sqlite3_stmt* s = prepared[step.statement];
            for (size_t k = 0; ok && k < step.params.size(); ++k) {
                char name[24];
                // Parameters are bound by name, $1 for params[0] and so on, so a number used twice
                // in the SQL, like $2 in kAddGame, takes one value. An index of 0 means the
                // statement has no such parameter, and the run fails.
                std::snprintf(name, sizeof name, "$%zu", k + 1);
                const int index = sqlite3_bind_parameter_index(s, name);
                // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
                ok = index > 0 && sqlite3_bind_text(s, index, step.params[k].c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
            }
            int rc = SQLITE_DONE;
            while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW) {
                Row row;
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    const unsigned char* text = sqlite3_column_text(s, c);
                    // A NULL column, such as a score_id with no matching score, comes back as an
                    // empty string.
                    row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(std::move(row));
            }
            // Any result other than SQLITE_DONE after the rows, such as SQLITE_BUSY once the
            // timeout runs out, fails the step.
            ok = ok && rc == SQLITE_DONE;
            if (!ok) error = sqlite3_errmsg(db);
            // Resetting and clearing the bindings after every step, failed or not, leaves the
            // shared prepared statement ready for the next Run.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            if (!ok) break;
        }
        if (transaction) {
            std::string ignored;
            if (!ok) {
                Exec("ROLLBACK", ignored);
            } else if (!Exec("COMMIT", error)) {
                Exec("ROLLBACK", ignored);
                ok = false;
            }
        }
        return ok;
    }

private:
    bool Exec(const char* sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            error = message != nullptr ? message : "sqlite error";
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    std::mutex lock;
    sqlite3* db = nullptr;
    sqlite3_stmt* prepared[kStatementCount] = {};
};

// libpq messages can end in newlines. These become spaces and trailing spaces are cut, so the
// error fits on one line. A null connection means PQconnectdb could not allocate one.
std::string PgError(PGconn* conn) {
    std::string text = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A few connections, each prepared once. A broken one is reset by the next
// call that leases it (so a request may wait out one reconnection, bounded
// by the URI's connect_timeout); none is ever shared by two calls.
class CPostgresLedgerDb : public CLedgerDb {
public:
    // A count below 1 still gives one connection.
    explicit CPostgresLedgerDb(int connections) : slots(size_t(connections < 1 ? 1 : connections)) {}
    ~CPostgresLedgerDb() override {
        for (Slot& slot : slots) PQfinish(slot.conn);
    }

    bool Open(const std::string& uri, std::string& error) {
        for (Slot& slot : slots) {
            // Each slot gets its own connection. If one fails, the connections already made are
            // closed by the destructor.
            slot.conn = PQconnectdb(uri.c_str());
            if (PQstatus(slot.conn) != CONNECTION_OK) {
                error = PgError(slot.conn);
                return false;
            }
        }
        // Instances starting together take turns creating the tables.
        std::string sql = "SET client_min_messages = warning; BEGIN; SELECT pg_advisory_xact_lock(4174102);";
        for (const char* statement : kSchema) sql += std::string(statement) + ";";
        sql += "COMMIT;";
        PGresult* made = PQexec(slots[0].conn, sql.c_str());
        const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
        PQclear(made);
        if (!ok) {
            error = PgError(slots[0].conn);
            return false;
        }
        // Prepared statements belong to a session, so each connection prepares its own copy under
        // the same names.
        for (Slot& slot : slots) {
            if (!Prepare(slot, error)) return false;
        }
        return true;
    }

    bool Run(const std::vector<Step>& steps, Rows& rows, std::string& error) override {
        // Blocks until a slot is free; every path below hands the slot back through Release.
        Slot* slot = Acquire();
        bool ok = slot->conn != nullptr;
        if (ok && PQstatus(slot->conn) != CONNECTION_OK) {
            // PQreset reconnects with the same parameters. The new session has no prepared
            // statements, so they are made again before use.
            PQreset(slot->conn);
            ok = PQstatus(slot->conn) == CONNECTION_OK && Prepare(*slot, error);
        }
        const bool transaction = steps.size() > 1;
        if (ok && transaction) ok = Simple(slot->conn, "BEGIN");
        for (size_t i = 0; ok && i < steps.size(); ++i) {
            const Step& step = steps[i];
            rows.clear();
            std::vector<const char*> values;
            // Null types, lengths and formats tell libpq that every parameter is a text string, so
            // the server infers the types from the statement.
            for (const std::string& p : step.params) values.push_back(p.c_str());
            PGresult* result = PQexecPrepared(slot->conn, Name(step.statement).c_str(), int(values.size()),
                                              values.data(), nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(result);
            // A failed step ends the loop. Since rows is cleared at each step, a success leaves
            // only the last step's rows.
            ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            for (int r = 0; ok && r < PQntuples(result); ++r) {
                Row row;
                for (int c = 0; c < PQnfields(result); ++c) row.emplace_back(PQgetvalue(result, r, c));
                rows.push_back(std::move(row));
            }
            PQclear(result);
        }
        // COMMIT or ROLLBACK is sent only on a live connection.
        if (transaction && slot->conn != nullptr && PQstatus(slot->conn) == CONNECTION_OK) {
            if (ok) ok = Simple(slot->conn, "COMMIT");
            if (!ok) Simple(slot->conn, "ROLLBACK");
        }
        // An error already set by Prepare is kept; otherwise the connection's own message is used.
        if (!ok && error.empty()) error = PgError(slot->conn);
        Release(slot);
        return ok;
    }

private:
    struct Slot {
        PGconn* conn = nullptr;
        bool busy = false;
    };

    // Prepared names are korva_ledger_ plus the Statement index, for example korva_ledger_3 for
    // kUseTicket. Every slot uses the same names.
    static std::string Name(int statement) { return "korva_ledger_" + std::to_string(statement); }

    static bool Simple(PGconn* conn, const char* sql) {
        PGresult* result = PQexec(conn, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    }

    static bool Prepare(Slot& slot, std::string& error) {
        for (int k = 0; k < kStatementCount; ++k) {
            PGresult* result = PQprepare(slot.conn, Name(k).c_str(), kStatements[k], 0, nullptr);
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!ok) {
                error = PgError(slot.conn);
                return false;
            }
        }
        return true;
    }

    // Takes the first free slot under the lock and otherwise waits on freed. Waking without a free
    // slot simply scans again.
    Slot* Acquire() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            for (Slot& slot : slots) {
                if (!slot.busy) {
                    slot.busy = true;
                    return &slot;
                }
            }
            freed.wait(guard);
        }
    }

    // The flag is cleared under the lock, and one waiter is woken after the lock is released.
    void Release(Slot* slot) {
        {
            std::lock_guard<std::mutex> guard(lock);
            slot->busy = false;
        }
        freed.notify_one();
    }

    std::mutex lock;
    std::condition_variable freed;
    std::vector<Slot> slots;
};

// Turns each ledger question into one or two Steps and their rows into answers. Any database
// failure is kept for LastError.
class CLedger : public CTrustLedger {
public:
    explicit CLedger(std::unique_ptr<CLedgerDb> database) : db(std::move(database)) {}

    KeyMatch NameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) override {
        Rows rows;
        if (!Run({{kKeyOf, {name}}}, rows)) return KeyMatch::Failed;
        return Match(rows, key);
    }

    // Inserts the binding unless the name already has one, then reads it back in the same
    // transaction. Same means this key holds the name now, Other that another key was there first.
    // Free after the insert means no row was read back, and that is reported as Failed.
    KeyMatch BindNameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) override {
        Rows rows;
        // bound_at records the binding time in Unix seconds.
        const std::string now = std::to_string(int64_t(std::time(nullptr)));
        if (!Run({{kBindKey, {name, Hex(key, kPlayerKeyBytes), now}}, {kKeyOf, {name}}}, rows)) {
            return KeyMatch::Failed;
        }
        const KeyMatch match = Match(rows, key);
        return match == KeyMatch::Free ? KeyMatch::Failed : match;
    }

    // Deletes used ids issued before forgetBefore, then inserts this id, in one transaction. The
    // insert returns a row only when the id was absent, so an empty result means Used and a row
    // means Fresh.
    TicketUse UseTicket(const uint8_t id[kTicketIdBytes], uint64_t issued, uint64_t forgetBefore) override {
        Rows rows;
        if (!Run({{kForgetTickets, {std::to_string(forgetBefore)}},
                  {kUseTicket, {Hex(id, kTicketIdBytes), std::to_string(issued)}}},
                 rows)) {
            return TicketUse::Failed;
        }
        return rows.empty() ? TicketUse::Used : TicketUse::Fresh;
    }

    // Stores the game's press facts once per ticket id, then raises the name's best verified score
    // in a separate Run.
    bool RecordVerified(const ScoreRecord& record, const uint8_t ticketId[kTicketIdBytes],
                        const PressFacts& facts) override {
        const std::string mode = std::to_string(record.mode), score = std::to_string(record.score);
        const std::string character = std::to_string(record.character);
        Rows rows;
        if (!Run({{kAddGame,
                   {Hex(ticketId, kTicketIdBytes), record.name, mode, score, std::to_string(record.frameCount),
                    character, std::to_string(facts.presses), std::to_string(facts.shortestInterval)}}},
                 rows)) {
            return false;
        }
        // A game already on file (the same ticket) raises nothing twice.
        if (rows.empty()) return true;
        // score_id is empty when no row in scores matched the game; 0 is then stored as the best
        // row's score_id.
        const std::string scoreId = rows[0].empty() || rows[0][0].empty() ? "0" : rows[0][0];
        return Run({{kRaiseBest, {mode, record.name, score, character, scoreId}}}, rows);
    }

    bool TopVerified(int mode, RankingList& out) override {
        out = RankingList{};
        Rows rows;
        if (!Run({{kTop, {std::to_string(mode)}}}, rows)) return false;
        for (const Row& row : rows) {
            // At most kRankingPlaces rows are taken, and a row with fewer than three columns ends
            // the list; kTop itself returns at most 10.
            if (out.count == kRankingPlaces || row.size() < 3) break;
            RankingRow& place = out.rows[size_t(out.count++)];
            place.name = row[0];
            // atoi gives 0 for text that is not a number.
            place.score = std::atoi(row[1].c_str());
            place.character = std::atoi(row[2].c_str());
            place.verified = true;
        }
        return true;
    }

    bool FactsOf(const uint8_t ticketId[kTicketIdBytes], PressFacts& out) override {
        Rows rows;
        // Returns false when the ticket has no stored game, as well as on a database failure.
        if (!Run({{kFacts, {Hex(ticketId, kTicketIdBytes)}}}, rows) || rows.empty() || rows[0].size() < 2) {
            return false;
        }
        out.presses = std::atoi(rows[0][0].c_str());
        out.shortestInterval = std::atoi(rows[0][1].c_str());
        return true;
    }

    bool FreeName(const char* name) override {
        Rows rows;
        // Deleting a name that has no binding still succeeds.
        return Run({{kFreeName, {name}}}, rows);
    }

    std::string LastError() override {
        std::lock_guard<std::mutex> guard(errorLock);
        // Returns a copy taken under the same lock that Run sets it under.
        return lastError;
    }

private:
    static KeyMatch Match(const Rows& rows, const uint8_t key[kPlayerKeyBytes]) {
        // A missing row or an empty column means the name is unbound; otherwise the stored hex is
        // compared with the key's lowercase hex.
        if (rows.empty() || rows[0].empty()) return KeyMatch::Free;
        return rows[0][0] == Hex(key, kPlayerKeyBytes) ? KeyMatch::Same : KeyMatch::Other;
    }

    // Only the newest failure's message is kept, and a success leaves the previous message in
    // place.
    bool Run(const std::vector<Step>& steps, Rows& rows) {
        std::string error;
        if (db->Run(steps, rows, error)) return true;
        std::lock_guard<std::mutex> guard(errorLock);
        lastError = error;
        return false;
    }

    std::unique_ptr<CLedgerDb> db;
    std::mutex errorLock;
    std::string lastError;
};

}  // namespace

// connections sizes only the PostgreSQL pool; the SQLite path ignores it. On any opening failure
// the half-built database is destroyed, and null is returned with error set.
std::unique_ptr<CTrustLedger> OpenTrustLedger(const std::string& location, std::string& error, int connections) {
    std::unique_ptr<CLedgerDb> db;
    if (IsPostgresLocation(location)) {
        auto pg = std::make_unique<CPostgresLedgerDb>(connections);
        if (!pg->Open(location, error)) return nullptr;
        db = std::move(pg);
    } else {
        auto lite = std::make_unique<CSqliteLedgerDb>();
        if (!lite->Open(location, error)) return nullptr;
        db = std::move(lite);
    }
    return std::make_unique<CLedger>(std::move(db));
}
