/*
 * The SQLite side of the store's backend: one connection in WAL mode, guarded by one mutex, with
 * each statement prepared once and reused. Open comes first; then SchemaVersion and Migrate bring
 * the file up to date, and Ready prepares every statement into its slot. Run then executes a batch
 * of calls, putting more than one call into a single immediate transaction that is rolled back on
 * failure or on a call that changed nothing when it had to. The methods that touch the connection
 * hold `lock`; the helpers named ...Locked expect the caller to hold it already.
 */
#include "server/sqlite_backend.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace {

// Resets a statement when the scope ends, whatever path leaves it.
struct StatementUse {
    sqlite3_stmt* statement;
    // Reset runs even after an error or an early return, so the statement is ready for the next
    // call; clearing bindings keeps one call's values out of the next.
    ~StatementUse() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// The one connection is the pool: a call that finds it taken waits, and
// that wait is what the pool figures report.
std::unique_lock<std::mutex> TakeCounted(std::mutex& lock, std::atomic<uint64_t>& waits,
                                         std::atomic<uint64_t>& micros) {
    // Trying first means an uncontended take reads no clock and counts nothing; a call that had to
    // block adds one wait and the microseconds it spent.
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (guard.owns_lock()) return guard;
    auto start = std::chrono::steady_clock::now();
    guard.lock();
    waits.fetch_add(1, std::memory_order_relaxed);
    micros.fetch_add(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count()),
                     std::memory_order_relaxed);
    return guard;
}

}  // namespace

CSqliteBackend::~CSqliteBackend() { Close(); }

// The message reads "<what>: <SQLite's message>" when a connection exists, and is just the label
// otherwise.
void CSqliteBackend::Fail(const char* what) {
    lastError = what;
    if (db != nullptr) {
        lastError += ": ";
        lastError += sqlite3_errmsg(db);
    }
}

// For SQL with no parameters and no rows wanted. The message sqlite3_exec allocates must be
// released with sqlite3_free.
bool CSqliteBackend::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        lastError = message != nullptr ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool CSqliteBackend::Open(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    if (db != nullptr) {
        lastError = "already open";
        return false;
    }
    // With NOMUTEX, SQLite does no locking of its own on this connection; the class's mutex
    // serialises every use instead.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        Fail("open");
        // sqlite3_open_v2 can hand back a handle even when it fails; closing it and clearing db
        // lets a later Open try again.
        CloseLocked();
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another process holding the file's lock is waited on for up to 5 seconds before a statement
    // reports busy.
    sqlite3_busy_timeout(db, 5000);

    // WAL keeps readers and the writer apart. Asking for it on a database
    // already in WAL mode writes nothing.
    sqlite3_stmt* journal = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &journal, nullptr) == SQLITE_OK &&
        sqlite3_step(journal) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(journal, 0);
        wal = mode != nullptr && sqlite3_stricmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(journal);
    if (!wal) Fail("cannot switch the database to WAL");
    // foreign_keys is a per-connection setting, so it must be set at each open.
    bool ok = wal && Exec("PRAGMA synchronous = FULL") && Exec("PRAGMA foreign_keys = ON");
    if (!ok) CloseLocked();
    return ok;
}

int CSqliteBackend::VersionLocked() {
    sqlite3_stmt* statement = nullptr;
    // -1 stands for a version that could not be read; Migrate treats it as failure.
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int(statement, 0);
    } else {
        Fail("schema version");
    }
    sqlite3_finalize(statement);
    return version;
}

int CSqliteBackend::SchemaVersion() {
    std::lock_guard<std::mutex> guard(lock);
    if (db == nullptr) return -1;
    return VersionLocked();
}

bool CSqliteBackend::Migrate(int target) {
    std::lock_guard<std::mutex> guard(lock);
    if (db == nullptr) return false;
    // Another process may be migrating the same file: the write lock is
    // taken first, then the version read again.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    int version = VersionLocked();
    bool ok = version >= 0;
    int count = 0;
    const Migration* steps = Migrations(count);
    for (int i = 0; ok && i < count; ++i) {
        // Steps already in the file, or past target, are skipped. Each applied step writes its own
        // version, so with version 2 and target 4, steps 3 and 4 run and user_version ends at 4.
        if (steps[i].version <= version || steps[i].version > target) continue;
        ok = Exec(steps[i].sqlite) &&
             Exec(("PRAGMA user_version = " + std::to_string(steps[i].version)).c_str());
    }
    if (!ok) {
        // ROLLBACK goes through Exec, which could overwrite lastError, so the reason is saved
        // first.
        std::string why = lastError;
        Exec("ROLLBACK");
        lastError = "migrate: " + why;
        return false;
    }
    if (!Exec("COMMIT")) return false;
    // The steps' pages go from the log into the file now, so the log starts
    // again from nothing instead of growing by the whole schema: a disk with
    // little room left still takes the first registrations. Best effort: a
    // reader in another process may hold the log for now.
    Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

bool CSqliteBackend::Ready() {
    std::lock_guard<std::mutex> guard(lock);
    if (db == nullptr) return false;
    // prepared has a fixed number of slots indexed by StatementId; more ids than slots would write
    // past its end.
    if (StatementCount() > int(prepared.size())) {
        lastError = "more statements than prepared slots";
        return false;
    }
    for (int i = 0; i < StatementCount(); ++i) {
        auto id = StatementId(i);
        // Prepared once for the connection's life and reused by RunOne; PERSISTENT tells SQLite
        // the statement will be kept long.
        if (sqlite3_prepare_v3(db, StatementText(id, Dialect::Sqlite), -1, SQLITE_PREPARE_PERSISTENT,
                               &prepared[size_t(i)], nullptr) != SQLITE_OK) {
            Fail((std::string("prepare ") + StatementFor(id).name).c_str());
            return false;
        }
    }
    return true;
}

void CSqliteBackend::Close() {
    std::lock_guard<std::mutex> guard(lock);
    CloseLocked();
}

void CSqliteBackend::CloseLocked() {
    // Every statement must be finalized before sqlite3_close, which refuses to close a connection
    // that still has any.
    for (sqlite3_stmt*& statement : prepared) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (db != nullptr) {
        sqlite3_close(db);
        db = nullptr;
    }
}

bool CSqliteBackend::RunOne(const SqlCall& call, SqlResult* result) {
    // call.id indexes the slots directly; a slot left empty, because Ready was not run or stopped
    // early, fails the call.
    sqlite3_stmt* statement = prepared[size_t(call.id)];
    if (statement == nullptr) {
        lastError = "statement not prepared";
        return false;
    }
    StatementUse use{statement};
    // SQLite numbers parameters from 1, in the order of call.params.
    int index = 1;
    for (const SqlParam& param : call.params) {
        // SQLITE_TRANSIENT makes SQLite copy the value, so the parameter's string need not outlive
        // the bind.
        int rc = param.isBytes ? sqlite3_bind_blob(statement, index, param.text.data(), int(param.text.size()),
                                                   SQLITE_TRANSIENT)
                 : param.isText ? sqlite3_bind_text(statement, index, param.text.c_str(), int(param.text.size()),
                                                    SQLITE_TRANSIENT)
                                : sqlite3_bind_int64(statement, index, param.number);
        if (rc != SQLITE_OK) {
            Fail(StatementFor(call.id).name);
            return false;
        }
        ++index;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Without a result the rows are still stepped through, so the statement runs to
        // completion.
        if (result == nullptr) continue;
        std::vector<std::string>& row = result->rows.emplace_back();
        int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            // Every column is read as text: numbers arrive in text form and NULL as an empty
            // string. The length comes from column_bytes, so a blob with zero bytes inside is kept
            // whole.
            const unsigned char* text = sqlite3_column_text(statement, c);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                             size_t(sqlite3_column_bytes(statement, c)));
        }
    }
    if (rc != SQLITE_DONE) {
        Fail(StatementFor(call.id).name);
        return false;
    }
    // changed is filled in only for statements that write; sqlite3_changes64 counts the rows the
    // last INSERT, UPDATE or DELETE changed.
    if (result != nullptr && sqlite3_stmt_readonly(statement) == 0) result->changed = sqlite3_changes64(db);
    return true;
}

SqlOutcome CSqliteBackend::Run(std::initializer_list<SqlCall> calls, std::vector<SqlResult>* results) {
    std::unique_lock<std::mutex> guard = TakeCounted(lock, waits, waitMicroseconds);
    if (db == nullptr) {
        lastError = "not open";
        return SqlOutcome::Failed;
    }
    if (results != nullptr) results->assign(calls.size(), SqlResult{});
    // One call runs in SQLite's implicit transaction. Several calls share one BEGIN IMMEDIATE,
    // which takes the write lock up front so they commit or roll back together.
    bool transaction = calls.size() > 1;
    if (transaction && !Exec("BEGIN IMMEDIATE")) return SqlOutcome::Failed;
    size_t i = 0;
    bool ok = true, declined = false;
    for (const SqlCall& call : calls) {
        SqlResult own;
        SqlResult* result = results != nullptr ? &(*results)[i] : &own;
        ok = RunOne(call, result);
        if (!ok) break;
        // With three calls where the second changes no rows, the first is rolled back and Run
        // returns Declined. A single call has nothing to roll back, since it changed nothing.
        if (call.mustChange && result->changed == 0) {
            declined = true;
            break;
        }
        ++i;
    }
    if (transaction) {
        if (ok && !declined) ok = Exec("COMMIT");
        if (!ok || declined) {
            // The reason for the failure or decline survives the ROLLBACK's own messages.
            std::string why = lastError;
            Exec("ROLLBACK");
            lastError = why;
        }
    }
    if (!ok) return SqlOutcome::Failed;
    return declined ? SqlOutcome::Declined : SqlOutcome::Ok;
}

bool CSqliteBackend::Backup(const std::string& target) {
    sqlite3* copy = nullptr;
    // The target is opened before the lock is taken, so opening the file does not hold up other
    // calls.
    if (sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::lock_guard<std::mutex> guard(lock);
        lastError = std::string("backup: ") + sqlite3_errmsg(copy);
        sqlite3_close(copy);
        return false;
    }
    bool ok = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        sqlite3_backup* backup = db != nullptr ? sqlite3_backup_init(copy, "main", db, "main") : nullptr;
        if (backup == nullptr) {
            lastError = std::string("backup: ") + sqlite3_errmsg(copy);
        } else {
            // In one step: one read transaction, so the copy is the database
            // as it stood at one moment. In WAL mode that blocks no writer.
            ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            // finish is always called to release the backup object, and its failure also fails the
            // copy.
            if (sqlite3_backup_finish(backup) != SQLITE_OK) ok = false;
            if (!ok) lastError = std::string("backup: ") + sqlite3_errmsg(copy);
        }
    }
    sqlite3_close(copy);
    return ok;
}

bool CSqliteBackend::Up() {
    std::lock_guard<std::mutex> guard(lock);
    return db != nullptr;
}

PoolFigures CSqliteBackend::Pool() {
    PoolFigures figures;
    // The figures are totals since the backend was made, over its single connection.
    figures.size = 1;
    figures.up = Up() ? 1 : 0;
    figures.waits = waits.load(std::memory_order_relaxed);
    figures.waitSeconds = double(waitMicroseconds.load(std::memory_order_relaxed)) / 1e6;
    return figures;
}

std::string CSqliteBackend::LastError() {
    std::lock_guard<std::mutex> guard(lock);
    return lastError;
}
