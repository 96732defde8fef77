// Every statement the score store runs, and every schema step, in one
// table for both databases. Statements are written once in SQL both
// understand ($N parameters, CAST(... AS ...), TRUE/FALSE); where the two
// dialects cannot agree the PostgreSQL text stands beside the SQLite one.
#pragma once

enum class Dialect { Sqlite, Postgres };

enum class StatementId {
    Register,
    IsBanned,
    Top,
    TopVerified,
    MarkVerified,
    FindVerified,
    // Ranked games: a name's key, spent tickets, each verified game.
    LockBindings,
    BindNameKey,
    NameKeyOf,
    TouchNameKey,
    ForgetTickets,
    UseTicket,
    TicketSpent,
    MarkVerifiedByKey,
    AddVerifiedGame,
    VerifiedFacts,
    // One deal in play per key.
    DealTicket,
    LatestTicket,
    ForgetDeals,
    // A ranked game's end, committed before its replay comes.
    ForgetCommitments,
    AddCommitment,
    CommitmentOf,
    // The daily deal, the lists with their kept replays, and watching one.
    MarkDailyCommitted,
    DealDaily,
    ForgetDailyTickets,
    DailyPlayed,
    KeepReplay,
    RaiseBestKept,
    ListDaily,
    ListSize,
    VerifiedTop,
    VerifiedOwn,
    VerifiedPlace,
    DailyTop,
    DailyOwn,
    DailyPlace,
    WatchReplay,
    PruneReplays,
    DropBestKept,
    RebuildBestKept,
    DropDailyUnshown,
    Count,
    Find,
    Probe,
    ForgetProbes,
    // The operator's tool.
    ListByName,
    SetHidden,
    DropBest,
    DropBestVerified,
    DeleteRecords,
    RebuildBest,
    RebuildBestVerified,
    Ban,
    Unban,
    FreeName,
    FreeNamesBoundBetween,
    FreeNamesFromBlock,
    Export,
    Audit,
    AuditTrail,
};

struct Statement {
    StatementId id;
    const char* name;      // a prepared statement's name on PostgreSQL
    const char* sql;       // both dialects, unless postgres is set
    const char* postgres;  // PostgreSQL's own text, or null
};

// Room the backends keep for prepared statements.
constexpr int kMaxStatements = 72;

// Indexed by StatementId.
const Statement& StatementFor(StatementId id);
int StatementCount();
// The text for a dialect; SQLite's has its $N turned into ?N.
const char* StatementText(StatementId id, Dialect dialect);

struct Migration {
    int version;           // the schema version after this step
    const char* sqlite;    // several statements, run in the migration's transaction
    const char* postgres;
};

// In order; the last one's version is the schema this server writes.
const Migration* Migrations(int& count);
int CurrentSchemaVersion();
