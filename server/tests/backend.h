// The two places scores can live, for tests that must pass on both: a
// SQLite file in a scratch folder, or a fresh database on a scratch
// PostgreSQL 15 (one cluster per test run, started on first use).
#pragma once

#include <memory>
#include <string>

#include "server/sql_store.h"
#include "server/tests/temp_dir.h"

enum class Backend { Sqlite, Postgres };

std::string BackendName(Backend backend);

// A new, empty database: a file path under dir, or a PostgreSQL URI.
// Empty (with a test failure) when PostgreSQL cannot be started.
std::string FreshDatabase(Backend backend, const TempDir& dir);

// SQL run straight on the test's database, as an operator's psql or
// sqlite3 would, or as an older or later version of the server would have.
// False (with a test failure) when it did not run.
bool RawSql(const std::string& database, const std::string& sql);

// Opens the database directly from the test, to check what was stored.
std::unique_ptr<CSqlStore> OpenForCheck(const std::string& database);

// The scratch cluster's folder (for restarts); starts it when needed.
std::string ScratchPostgresDir();
// The scratch cluster's URI for its default database.
std::string ScratchPostgresUri();
