// The thin layer under the one score store: a database that runs the
// statements of server/statements.cpp by their id. SQLite and PostgreSQL
// each implement it; everything a statement means lives in the store.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "server/statements.h"

// A bound parameter: an integer, a text or bytes (a BLOB or bytea), never
// spliced into SQL.
struct SqlParam {
    // Implicit, so a call reads as its list of values.
    SqlParam(int64_t value) : number(value) {}
    SqlParam(const char* value) : isText(true), text(value) {}
    SqlParam(std::string value) : isText(true), text(std::move(value)) {}
    static SqlParam Bytes(const void* data, size_t size) {
        SqlParam param(std::string(static_cast<const char*>(data), size));
        param.isBytes = true;
        return param;
    }
    bool isText = false;
    bool isBytes = false;  // text holds the bytes
    int64_t number = 0;
    std::string text;
};

struct SqlCall {
    StatementId id;
    std::vector<SqlParam> params;
    // The transaction stands only if this call changes a row: otherwise
    // it is rolled back whole and Run answers Declined, with the results of
    // the calls up to this one.
    bool mustChange = false;
};

// What one call gave back: every column as text (NULL reads as empty), and
// the rows the statement itself changed (not counting triggers).
struct SqlResult {
    std::vector<std::vector<std::string>> rows;
    int64_t changed = 0;
};

enum class SqlOutcome { Ok, Declined, Failed };

struct PoolFigures {
    int size = 0;              // connections the store may hold
    int up = 0;                // of which connected now
    uint64_t waits = 0;        // calls that found every connection busy
    double waitSeconds = 0.0;  // their time spent waiting, summed
};

class CSqlBackend {
public:
    virtual ~CSqlBackend() = default;

    virtual Dialect Kind() const = 0;

    // The schema version the database says it has (0 for an empty one);
    // reads only. -1 when it cannot be read.
    virtual int SchemaVersion() = 0;
    // Brings the schema from whatever it is to target, one step of
    // kMigrations at a time, in one transaction that other instances
    // starting at the same moment wait for. Writes nothing when it is
    // already there.
    virtual bool Migrate(int target) = 0;
    // After the schema is current: prepares the statements and opens the
    // rest of the pool.
    virtual bool Ready() = 0;

    // Runs the calls in order on one connection. Several calls form one
    // transaction (all or nothing); results, when given, gets one entry per
    // call.
    virtual SqlOutcome Run(std::initializer_list<SqlCall> calls, std::vector<SqlResult>* results) = 0;

    // Cheap: a connection is up.
    virtual bool Up() = 0;
    virtual PoolFigures Pool() = 0;
    virtual std::string LastError() = 0;
};
