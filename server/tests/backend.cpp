/*
 * Gives backend-parameterized tests a database location on either store. For SQLite the location
 * is a file path under the test's folder. For PostgreSQL it is a new database on one scratch
 * cluster per process, which Cluster() starts through the deploy script on first use; that
 * object's destructor stops the cluster when statics are torn down at exit. RawSql and
 * OpenForCheck take any location FreshDatabase returns, and RawSql picks libpq or SQLite by
 * whether it is a PostgreSQL location.
 */
#include "server/tests/backend.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "server/tests/server_process.h"

namespace {

// dir stays empty when the start script printed nothing usable, and the destructor then runs no
// stop command.
struct ScratchCluster {
    std::string dir;
    std::string uri;
    ~ScratchCluster() {
        if (!dir.empty()) {
            std::string command = std::string(KORVA_SOURCE_DIR) + "/deploy/scratch-postgres stop " + dir;
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "scratch-postgres stop failed\n");
        }
    }
};

ScratchCluster& Cluster() {
    static ScratchCluster cluster;
    static std::once_flag started;
    std::call_once(started, [] {
        std::string line = CommandOutput(std::string(KORVA_SOURCE_DIR) + "/deploy/scratch-postgres start");
        size_t space = line.find(' ');
        if (space == std::string::npos) return;
        cluster.dir = line.substr(0, space);
        cluster.uri = line.substr(space + 1);
    });
    return cluster;
}

}  // namespace

std::string BackendName(Backend backend) { return backend == Backend::Sqlite ? "Sqlite" : "Postgres"; }

std::string ScratchPostgresDir() { return Cluster().dir; }
std::string ScratchPostgresUri() { return Cluster().uri; }

std::string FreshDatabase(Backend backend, const TempDir& dir) {
    if (backend == Backend::Sqlite) return dir.File("ranking.db");
    ScratchCluster& cluster = Cluster();
    if (cluster.uri.empty()) {
        ADD_FAILURE() << "scratch PostgreSQL did not start";
        return "";
    }
    static std::atomic<int> counter{0};
    // The pid and a process-wide counter keep names apart across calls and across test processes
    // sharing the cluster, e.g. ranking_4242_0, then ranking_4242_1.
    std::string name = "ranking_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PGconn* conn = PQconnectdb(cluster.uri.c_str());
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) return "";
    // "postgresql:///postgres?host=...": the database name sits between the
    // scheme's slashes and the query.
    size_t query = cluster.uri.find('?');
    return "postgresql:///" + name + cluster.uri.substr(query);
}

bool RawSql(const std::string& database, const std::string& sql) {
    if (IsPostgresLocation(database)) {
        PGconn* conn = PQconnectdb(database.c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        // PGRES_TUPLES_OK also counts as success, so SQL that returns rows does not fail the test.
        bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok) ADD_FAILURE() << PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        return ok;
    }
    // The handle is closed even when opening failed, since sqlite3_open can hand back a handle
    // whose error message explains the failure.
    sqlite3* raw = nullptr;
    bool ok = sqlite3_open(database.c_str(), &raw) == SQLITE_OK &&
              sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    return ok;
}

std::unique_ptr<CSqlStore> OpenForCheck(const std::string& database) {
    std::string error;
    auto store = OpenScoreStore(database, error);
    // EXPECT rather than ASSERT, so a null store is still returned and each caller checks it
    // itself.
    EXPECT_TRUE(store) << error;
    return store;
}
