/*
 * Keeps registered scores in one SQLite file. Open switches the connection to WAL, applies the
 * schema and prepares five statements once; every later call reuses them under the store's mutex.
 * Register inserts a record and, only when that row is new, raises the name's best for its mode,
 * all inside one immediate transaction, so scores and best change together or not at all. Top
 * reads at most ten rows of best for a mode, while Count and Contains query scores. Every
 * statement is reset by a scope guard, and each failure leaves its reason in lastError.
 */
#include "server/ranking_store.h"

#include <sqlite3.h>

namespace {

// Every record as it arrived, and per mode and name the record that is that
// name's best, so the top ten is an index walk however many scores there are.
// Record ids grow with each registration and stand for its order.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS scores ("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  mode INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  frame_count INTEGER NOT NULL,"
    "  player_character INTEGER NOT NULL,"
    "  UNIQUE (name, mode, score, frame_count));"
    "CREATE TABLE IF NOT EXISTS best ("
    "  mode INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  player_character INTEGER NOT NULL,"
    "  score_id INTEGER NOT NULL REFERENCES scores(id),"
    "  PRIMARY KEY (mode, name)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS best_order ON best (mode, score DESC, score_id);"
    "PRAGMA user_version = 1;";

// A repeat of one game's registration (same name, mode, score and frame
// count) is ignored.
const char kInsertScore[] =
    "INSERT INTO scores (name, mode, score, frame_count, player_character)"
    " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING";

// Only a strictly higher score replaces a name's best, so of equal scores the
// earlier registration keeps its place.
const char kRaiseBest[] =
    "INSERT INTO best (mode, name, score, player_character, score_id)"
    " VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT (mode, name) DO UPDATE SET"
    "  score = excluded.score, player_character = excluded.player_character,"
    "  score_id = excluded.score_id"
    " WHERE excluded.score > best.score";

// Equal scores are ordered by the best row's score_id, so the earlier registration comes first;
// this is the same order as the best_order index.
const char kSelectTop[] =
    "SELECT name, score, player_character FROM best WHERE mode = ?1"
    " ORDER BY score DESC, score_id ASC LIMIT 10";

// Counts every row in scores, and a repeated registration never adds a row.
const char kCountScores[] = "SELECT count(*) FROM scores";

// Matches on the four columns of the unique key only, so the character plays no part in whether a
// record is found.
const char kFindScore[] =
    "SELECT 1 FROM scores WHERE name = ?1 AND mode = ?2 AND score = ?3 AND frame_count = ?4";

// Resets a statement when the scope ends, whatever path leaves it.
struct StatementUse {
    sqlite3_stmt* statement;
    // Resetting lets the persistent statement be stepped again from the start. Clearing the
    // bindings keeps one call's values from carrying into the next when a later bind fails.
    ~StatementUse() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

// Close takes the lock itself, so the destructor needs no guard of its own.
CRankingStore::~CRankingStore() { Close(); }

// sqlite3_open_v2 hands back a handle even when it fails, so an open failure also gets SQLite's
// own message.
void CRankingStore::Fail(const char* what) {
    lastError = what;
    if (db != nullptr) {
        lastError += ": ";
        lastError += sqlite3_errmsg(db);
    }
}

// sqlite3_exec runs every statement in the string, which is how the whole schema goes in with one
// call. The text SQLite allocates is copied into lastError before it is freed.
bool CRankingStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        lastError = message != nullptr ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool CRankingStore::Prepare(const char* sql, sqlite3_stmt** statement) {
    // Each statement is prepared once in Open and kept until CloseLocked, so the persistent flag
    // fits how they are used.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) {
        Fail("prepare");
        return false;
    }
    return true;
}

bool CRankingStore::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    // A second Open would overwrite the handle and the prepared statements while the old ones were
    // still live.
    if (db != nullptr) {
        lastError = "already open";
        return false;
    }
    // SQLite's per-connection mutex is switched off because the store's own lock already
    // serialises every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        Fail("open");
        // The handle returned by a failed open still has to be closed.
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5000 ms for another connection's lock before a statement reports busy.
    sqlite3_busy_timeout(db, 5000);

    // WAL keeps readers and the writer apart; FULL makes a registration that
    // was answered "ok" survive a power cut.
    sqlite3_stmt* journal = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &journal, nullptr) == SQLITE_OK &&
        sqlite3_step(journal) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(journal, 0);
        wal = mode != nullptr && sqlite3_stricmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(journal);
    bool ok = wal;
    if (!wal) Fail("cannot switch the database to WAL");
    // The && chain stops at the first failure, so lastError keeps the first reason.
    ok = ok && Exec("PRAGMA synchronous = FULL") && Exec("PRAGMA foreign_keys = ON") && Exec(kSchema);
    ok = ok && Prepare(kInsertScore, &insertScore) && Prepare(kRaiseBest, &raiseBest) &&
         Prepare(kSelectTop, &selectTop) && Prepare(kCountScores, &countScores) && Prepare(kFindScore, &findScore);
    // CloseLocked is used because the lock is already held. A failed Open leaves the store fully
    // closed, so Open can be tried again.
    if (!ok) CloseLocked();
    return ok;
}

void CRankingStore::Close() {
    std::lock_guard<std::mutex> guard(lock);
    CloseLocked();
}

void CRankingStore::CloseLocked() {
    // sqlite3_finalize does nothing with a null statement, so this also works after an Open that
    // prepared only some of them.
    for (sqlite3_stmt** statement : {&insertScore, &raiseBest, &selectTop, &countScores, &findScore}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db != nullptr) {
        sqlite3_close(db);
        db = nullptr;
    }
}

StoreResult CRankingStore::Register(const ScoreRecord& record) {
    std::lock_guard<std::mutex> guard(lock);
    if (db == nullptr) {
        lastError = "not open";
        return StoreResult::Failed;
    }
    // IMMEDIATE takes the write lock at the start, so the insert and the best update cannot
    // interleave with another writer.
    if (!Exec("BEGIN IMMEDIATE")) return StoreResult::Failed;

    bool ok = true;
    bool inserted = false;
    {
        StatementUse use{insertScore};
        ok = sqlite3_bind_text(insertScore, 1, record.name, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_int(insertScore, 2, record.mode) == SQLITE_OK &&
             sqlite3_bind_int(insertScore, 3, record.score) == SQLITE_OK &&
             sqlite3_bind_int64(insertScore, 4, record.frameCount) == SQLITE_OK &&
             sqlite3_bind_int(insertScore, 5, record.character) == SQLITE_OK &&
             sqlite3_step(insertScore) == SQLITE_DONE;
        if (!ok) Fail("insert");
        // Exactly one change means a new row. Zero means ON CONFLICT ignored a repeat, which skips
        // the best update and is reported as Duplicate.
        inserted = ok && sqlite3_changes(db) == 1;
    }
    if (ok && inserted) {
        // The new scores.id, read right after the insert while the lock is still held.
        sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        // Example: best holds Ann, mode 0, score 500. A new 500 fails the WHERE and the old row
        // stays; a new 600 replaces it and takes this id.
        StatementUse use{raiseBest};
        ok = sqlite3_bind_int(raiseBest, 1, record.mode) == SQLITE_OK &&
             sqlite3_bind_text(raiseBest, 2, record.name, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_int(raiseBest, 3, record.score) == SQLITE_OK &&
             sqlite3_bind_int(raiseBest, 4, record.character) == SQLITE_OK &&
             sqlite3_bind_int64(raiseBest, 5, id) == SQLITE_OK &&
             sqlite3_step(raiseBest) == SQLITE_DONE;
        if (!ok) Fail("update best");
    }
    if (!ok) {
        // Exec("ROLLBACK") could overwrite lastError, so the first reason is saved and put back.
        std::string why = lastError;
        Exec("ROLLBACK");
        lastError = why;
        return StoreResult::Failed;
    }
    // When the commit fails, the transaction is rolled back so the connection is not left inside
    // it.
    if (!Exec("COMMIT")) {
        std::string why = lastError;
        Exec("ROLLBACK");
        lastError = why;
        return StoreResult::Failed;
    }
    return inserted ? StoreResult::Stored : StoreResult::Duplicate;
}

bool CRankingStore::Top(int mode, RankingList& out) {
    // The list is cleared before anything can fail, so a caller never sees stale rows.
    out = RankingList{};
    std::lock_guard<std::mutex> guard(lock);
    if (db == nullptr) {
        lastError = "not open";
        return false;
    }
    StatementUse use{selectTop};
    if (sqlite3_bind_int(selectTop, 1, mode) != SQLITE_OK) {
        Fail("select");
        return false;
    }
    int rc;
    // The step runs before the count test, so reaching kRankingPlaces ends the loop with rc still
    // SQLITE_ROW.
    while ((rc = sqlite3_step(selectTop)) == SQLITE_ROW && out.count < kRankingPlaces) {
        RankingRow& row = out.rows[size_t(out.count++)];
        const unsigned char* name = sqlite3_column_text(selectTop, 0);
        // A NULL text column becomes an empty name rather than a null pointer.
        row.name = name != nullptr ? reinterpret_cast<const char*>(name) : "";
        row.score = sqlite3_column_int(selectTop, 1);
        row.character = sqlite3_column_int(selectTop, 2);
    }
    // SQLITE_ROW here only means the loop stopped at the cap, so only other codes count as errors.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Fail("select");
        out = RankingList{};
        return false;
    }
    return true;
}

int64_t CRankingStore::Count() {
    std::lock_guard<std::mutex> guard(lock);
    // -1 means closed or failed, which keeps it apart from a real count of 0.
    if (db == nullptr) return -1;
    StatementUse use{countScores};
    if (sqlite3_step(countScores) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(countScores, 0);
}

bool CRankingStore::Contains(const ScoreRecord& record) {
    std::lock_guard<std::mutex> guard(lock);
    // false covers a closed store and a failed bind as well as a missing record.
    if (db == nullptr) return false;
    StatementUse use{findScore};
    return sqlite3_bind_text(findScore, 1, record.name, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(findScore, 2, record.mode) == SQLITE_OK &&
           sqlite3_bind_int(findScore, 3, record.score) == SQLITE_OK &&
           sqlite3_bind_int64(findScore, 4, record.frameCount) == SQLITE_OK &&
           sqlite3_step(findScore) == SQLITE_ROW;
}

bool CRankingStore::Healthy() {
    std::lock_guard<std::mutex> guard(lock);
    // Says only whether a connection is open, not whether the database still answers.
    return db != nullptr;
}

std::string CRankingStore::LastError() {
    std::lock_guard<std::mutex> guard(lock);
    return lastError;
}
