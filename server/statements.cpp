#include "server/statements.h"

#include <array>
#include <cctype>
#include <string>

namespace {

// Record look-ups take name, mode, score and frame count as $1..$4; the
// character is $5 where a statement needs it.
#define KORVA_RECORD_MATCH "name = $1 AND mode = $2 AND score = $3 AND frame_count = $4"

constexpr Statement kStatements[] = {
    // A repeat of one game's record (same name, mode, score and frame count)
    // and a banned name insert nothing. The name's best is kept by the
    // trigger of schema step 3, in the same statement.
    {StatementId::Register, "register",
     "INSERT INTO scores (name, mode, score, frame_count, player_character)"
     " SELECT CAST($1 AS TEXT), CAST($2 AS INTEGER), CAST($3 AS INTEGER), CAST($4 AS BIGINT), CAST($5 AS INTEGER)"
     " WHERE NOT EXISTS (SELECT 1 FROM banned_names WHERE name = $1)"
     " ON CONFLICT DO NOTHING",
     nullptr},
    {StatementId::IsBanned, "is_banned", "SELECT 1 FROM banned_names WHERE name = $1", nullptr},
    {StatementId::Top, "top",
     "SELECT b.name, b.score, b.player_character, CASE WHEN s.verified THEN 1 ELSE 0 END"
     " FROM best b JOIN scores s ON s.id = b.score_id"
     " WHERE b.mode = $1 ORDER BY b.score DESC, b.score_id ASC LIMIT 10",
     nullptr},
    // Each name's best verified record, kept as records are verified (the
    // trigger of schema step 4), so the list reads ten rows; equal scores by
    // registration order as in the full list.
    {StatementId::TopVerified, "top_verified",
     "SELECT name, score, player_character, 1 FROM best_verified"
     " WHERE mode = $1 ORDER BY score DESC, score_id ASC LIMIT 10",
     nullptr},
    {StatementId::MarkVerified, "mark_verified",
     "UPDATE scores SET verified = TRUE WHERE " KORVA_RECORD_MATCH " AND player_character = $5", nullptr},
    {StatementId::FindVerified, "find_verified",
     "SELECT CASE WHEN verified THEN 1 ELSE 0 END FROM scores WHERE " KORVA_RECORD_MATCH, nullptr},

    // A ranked game's verification, one transaction of the next four: the
    // record ($1..$5) and the ticket's key ($6). A name is bound to the first
    // key that verifies a game under it, and only while that game's record
    // is on file; the record is marked, and its figures kept, only when the
    // name's key is the ticket's. PostgreSQL needs the types of the values
    // it inserts; SQLite would take BYTEA for a number.
    {StatementId::BindNameKey, "bind_name_key",
     "INSERT INTO name_keys (name, public_key, bound_at) SELECT $1, $6, $7"
     " WHERE EXISTS (SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5)"
     " ON CONFLICT (name) DO NOTHING",
     "INSERT INTO name_keys (name, public_key, bound_at) SELECT CAST($1 AS TEXT), CAST($6 AS BYTEA), CAST($7 AS BIGINT)"
     " WHERE EXISTS (SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5)"
     " ON CONFLICT (name) DO NOTHING"},
    // No row: the name is free; 1: bound to this key; 0: to another.
    {StatementId::NameKeyOf, "name_key_of",
     "SELECT CASE WHEN public_key = $2 THEN 1 ELSE 0 END FROM name_keys WHERE name = $1", nullptr},
    // Spent tickets are kept for their lifetime only; an older one is
    // refused for its age before it gets here.
    {StatementId::ForgetTickets, "forget_tickets", "DELETE FROM tickets_used WHERE issued < CAST($1 AS BIGINT)",
     nullptr},
    // Changes one row the first time a ticket is spent, on any instance.
    {StatementId::UseTicket, "use_ticket",
     "INSERT INTO tickets_used (ticket_id, issued) VALUES ($1, CAST($2 AS BIGINT)) ON CONFLICT DO NOTHING", nullptr},
    {StatementId::MarkVerifiedByKey, "mark_verified_by_key",
     "UPDATE scores SET verified = TRUE WHERE " KORVA_RECORD_MATCH " AND player_character = $5"
     " AND EXISTS (SELECT 1 FROM name_keys k WHERE k.name = $1 AND k.public_key = $6)",
     nullptr},
    // The game's press figures, for the operator; $7 the ticket id, $8 and $9
    // presses and shortest interval, $10 the time.
    {StatementId::AddVerifiedGame, "add_verified_game",
     "INSERT INTO verified_games (ticket_id, score_id, name, mode, score, frame_count, player_character, presses,"
     " shortest_interval, verified_at) SELECT $7, id, name, mode, score, frame_count, player_character,"
     " CAST($8 AS INTEGER), CAST($9 AS INTEGER), CAST($10 AS BIGINT) FROM scores"
     " WHERE " KORVA_RECORD_MATCH " AND player_character = $5 AND verified"
     " AND EXISTS (SELECT 1 FROM name_keys k WHERE k.name = $1 AND k.public_key = $6)"
     " ON CONFLICT (ticket_id) DO NOTHING",
     "INSERT INTO verified_games (ticket_id, score_id, name, mode, score, frame_count, player_character, presses,"
     " shortest_interval, verified_at) SELECT CAST($7 AS BYTEA), id, name, mode, score, frame_count, player_character,"
     " CAST($8 AS INTEGER), CAST($9 AS INTEGER), CAST($10 AS BIGINT) FROM scores"
     " WHERE " KORVA_RECORD_MATCH " AND player_character = $5 AND verified"
     " AND EXISTS (SELECT 1 FROM name_keys k WHERE k.name = $1 AND k.public_key = $6)"
     " ON CONFLICT (ticket_id) DO NOTHING"},
    {StatementId::VerifiedFacts, "verified_facts",
     "SELECT presses, shortest_interval FROM verified_games WHERE ticket_id = $1", nullptr},
    {StatementId::Count, "count", "SELECT count(*) FROM scores", nullptr},
    {StatementId::Find, "find", "SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH, nullptr},
    // The health check writes at least as much as a registration does (a
    // new row and its pages), so a disk with room for small writes only, or
    // a read-only database, fails it as it fails registrations. PostgreSQL
    // would compress repeated padding; its failures of note (read-only,
    // out of connections) show with a row alone.
    {StatementId::Probe, "probe", "INSERT INTO korva_probe (at, pad) VALUES (CAST($1 AS BIGINT), randomblob(20000))",
     "INSERT INTO korva_probe (at) VALUES (CAST($1 AS BIGINT))"},
    {StatementId::ForgetProbes, "forget_probes", "DELETE FROM korva_probe WHERE at < CAST($1 AS BIGINT)", nullptr},

    // With a verified game's press count and shortest interval (empty for
    // the others), where a bot stands out.
    {StatementId::ListByName, "list_by_name",
     "SELECT id, mode, score, frame_count, player_character, CASE WHEN verified THEN 1 ELSE 0 END,"
     " CASE WHEN hidden THEN 1 ELSE 0 END,"
     " (SELECT v.presses FROM verified_games v WHERE v.score_id = scores.id ORDER BY v.verified_at LIMIT 1),"
     " (SELECT v.shortest_interval FROM verified_games v WHERE v.score_id = scores.id ORDER BY v.verified_at LIMIT 1)"
     " FROM scores WHERE name = $1 ORDER BY id",
     nullptr},
    // $2 = 0 means every record of the name.
    {StatementId::SetHidden, "set_hidden",
     "UPDATE scores SET hidden = (CAST($3 AS INTEGER) <> 0)"
     " WHERE name = $1 AND (CAST($2 AS BIGINT) = 0 OR id = CAST($2 AS BIGINT))",
     nullptr},
    {StatementId::DropBest, "drop_best", "DELETE FROM best WHERE name = $1", nullptr},
    {StatementId::DropBestVerified, "drop_best_verified", "DELETE FROM best_verified WHERE name = $1", nullptr},
    {StatementId::DeleteRecords, "delete_records",
     "DELETE FROM scores WHERE name = $1 AND (CAST($2 AS BIGINT) = 0 OR id = CAST($2 AS BIGINT))", nullptr},
    // A name's best per mode from what is left and shown: the highest score,
    // of equal ones the first registered.
    {StatementId::RebuildBest, "rebuild_best",
     "INSERT INTO best (mode, name, score, player_character, score_id)"
     " SELECT s.mode, s.name, s.score, s.player_character, s.id FROM scores s"
     " WHERE s.name = $1 AND NOT s.hidden AND NOT EXISTS ("
     "  SELECT 1 FROM scores t WHERE t.name = s.name AND t.mode = s.mode AND NOT t.hidden"
     "  AND (t.score > s.score OR (t.score = s.score AND t.id < s.id)))",
     nullptr},
    // The same among the name's verified records.
    {StatementId::RebuildBestVerified, "rebuild_best_verified",
     "INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     " SELECT s.mode, s.name, s.score, s.player_character, s.id FROM scores s"
     " WHERE s.name = $1 AND s.verified AND NOT s.hidden AND NOT EXISTS ("
     "  SELECT 1 FROM scores t WHERE t.name = s.name AND t.mode = s.mode AND t.verified AND NOT t.hidden"
     "  AND (t.score > s.score OR (t.score = s.score AND t.id < s.id)))",
     nullptr},
    {StatementId::Ban, "ban",
     "INSERT INTO banned_names (name, banned_at) VALUES ($1, CAST($2 AS BIGINT)) ON CONFLICT DO NOTHING", nullptr},
    {StatementId::Unban, "unban", "DELETE FROM banned_names WHERE name = $1", nullptr},
    {StatementId::FreeName, "free_name", "DELETE FROM name_keys WHERE name = $1", nullptr},
    {StatementId::Export, "export",
     "SELECT b.mode, b.name, b.score, b.player_character, s.frame_count, CASE WHEN s.verified THEN 1 ELSE 0 END"
     " FROM best b JOIN scores s ON s.id = b.score_id ORDER BY b.mode, b.score DESC, b.score_id",
     nullptr},
    {StatementId::Audit, "audit",
     "INSERT INTO admin_audit (at, operator, action, name, detail)"
     " VALUES (CAST($1 AS BIGINT), $2, $3, $4, $5)",
     nullptr},
    {StatementId::AuditTrail, "audit_trail",
     "SELECT at, operator, action, name, detail FROM admin_audit ORDER BY id", nullptr},
};

constexpr bool InEnumOrder() {
    for (size_t i = 0; i < sizeof kStatements / sizeof kStatements[0]; ++i) {
        if (kStatements[i].id != StatementId(i)) return false;
    }
    return true;
}

static_assert(sizeof kStatements / sizeof kStatements[0] == size_t(StatementId::AuditTrail) + 1 && InEnumOrder(),
              "one statement per id, in the order of the enum");
static_assert(sizeof kStatements / sizeof kStatements[0] <= size_t(kMaxStatements), "room for every statement");

// The version lives where each database keeps such a thing: SQLite's
// user_version, PostgreSQL's korva_schema row (both written by the
// backend after the step). Steps 1 and 2 are what the server made before
// the steps were counted here, so they tolerate finding their work done.
const Migration kMigrations[] = {
    {1,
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
     "CREATE INDEX IF NOT EXISTS best_order ON best (mode, score DESC, score_id);",
     // bigserial and smallint; no WITHOUT ROWID.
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
     "CREATE INDEX IF NOT EXISTS best_order ON best (mode, score DESC, score_id);"},
    // Proof by replay: records from before it stay unverified. SQLite has no
    // ADD COLUMN IF NOT EXISTS; a database below version 2 never had it.
    {2,
     "ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
     "CREATE INDEX IF NOT EXISTS scores_verified ON scores (mode, name, score DESC, id) WHERE verified;",
     "ALTER TABLE scores ADD COLUMN IF NOT EXISTS verified boolean NOT NULL DEFAULT false;"
     "CREATE INDEX IF NOT EXISTS scores_verified ON scores (mode, name, score DESC, id) WHERE verified;"},
    // The operator's tool (hidden records, banned names and its audit
    // trail), the health check's probe table, and names bound to a
    // player's public key (trust on first use; freed by the operator).
    // A name's best is kept by a trigger from here on, so one statement
    // registers on both databases.
    {3,
     "ALTER TABLE scores ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;"
     "CREATE TABLE banned_names (name TEXT PRIMARY KEY, banned_at INTEGER NOT NULL);"
     "CREATE TABLE name_keys (name TEXT PRIMARY KEY, public_key BLOB NOT NULL, bound_at INTEGER NOT NULL);"
     "CREATE TABLE admin_audit (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, operator TEXT NOT NULL,"
     "  action TEXT NOT NULL, name TEXT NOT NULL, detail TEXT NOT NULL);"
     "CREATE TABLE korva_probe (at INTEGER NOT NULL, pad BLOB);"
     "CREATE TRIGGER scores_raise_best AFTER INSERT ON scores BEGIN"
     "  INSERT INTO best (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best.score;"
     " END;",
     // A trigger runs a function; bytea and bigserial.
     "ALTER TABLE scores ADD COLUMN hidden boolean NOT NULL DEFAULT false;"
     "CREATE TABLE banned_names (name text PRIMARY KEY, banned_at bigint NOT NULL);"
     "CREATE TABLE name_keys (name text PRIMARY KEY, public_key bytea NOT NULL, bound_at bigint NOT NULL);"
     "CREATE TABLE admin_audit (id bigserial PRIMARY KEY, at bigint NOT NULL, operator text NOT NULL,"
     "  action text NOT NULL, name text NOT NULL, detail text NOT NULL);"
     "CREATE TABLE korva_probe (at bigint NOT NULL, pad bytea);"
     "CREATE FUNCTION korva_raise_best() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
     "  INSERT INTO best (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best.score;"
     "  RETURN NULL;"
     " END $body$;"
     "CREATE TRIGGER scores_raise_best AFTER INSERT ON scores FOR EACH ROW EXECUTE FUNCTION korva_raise_best();"},
    // Ranked games. Spent tickets (kept for a ticket's lifetime), each
    // verified game's press figures, and each name's best verified record
    // per mode, kept by a trigger as a record turns verified (so the
    // verified list reads ten rows) and rebuilt by the operator's actions.
    // Records verified before this step were proven by replays that said
    // nothing about who played them: their mark goes, and so does the
    // index the old verified list scanned.
    {4,
     "UPDATE scores SET verified = 0 WHERE verified;"
     "DROP INDEX IF EXISTS scores_verified;"
     "CREATE TABLE tickets_used (ticket_id BLOB PRIMARY KEY, issued INTEGER NOT NULL) WITHOUT ROWID;"
     "CREATE INDEX tickets_used_issued ON tickets_used (issued);"
     "CREATE TABLE verified_games (ticket_id BLOB PRIMARY KEY, score_id INTEGER NOT NULL, name TEXT NOT NULL,"
     "  mode INTEGER NOT NULL, score INTEGER NOT NULL, frame_count INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL, presses INTEGER NOT NULL, shortest_interval INTEGER NOT NULL,"
     "  verified_at INTEGER NOT NULL);"
     "CREATE INDEX verified_games_score ON verified_games (score_id);"
     "CREATE TABLE best_verified ("
     "  mode INTEGER NOT NULL,"
     "  name TEXT NOT NULL,"
     "  score INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL,"
     "  score_id INTEGER NOT NULL REFERENCES scores(id),"
     "  PRIMARY KEY (mode, name)) WITHOUT ROWID;"
     "CREATE INDEX best_verified_order ON best_verified (mode, score DESC, score_id);"
     "CREATE TRIGGER scores_raise_best_verified AFTER UPDATE OF verified ON scores"
     " WHEN NEW.verified AND NOT OLD.verified AND NOT NEW.hidden BEGIN"
     "  INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best_verified.score"
     "   OR (excluded.score = best_verified.score AND excluded.score_id < best_verified.score_id);"
     " END;",
     "UPDATE scores SET verified = false WHERE verified;"
     "DROP INDEX IF EXISTS scores_verified;"
     "CREATE TABLE tickets_used (ticket_id bytea PRIMARY KEY, issued bigint NOT NULL);"
     "CREATE INDEX tickets_used_issued ON tickets_used (issued);"
     "CREATE TABLE verified_games (ticket_id bytea PRIMARY KEY, score_id bigint NOT NULL, name text NOT NULL,"
     "  mode smallint NOT NULL, score integer NOT NULL, frame_count bigint NOT NULL,"
     "  player_character smallint NOT NULL, presses integer NOT NULL, shortest_interval integer NOT NULL,"
     "  verified_at bigint NOT NULL);"
     "CREATE INDEX verified_games_score ON verified_games (score_id);"
     "CREATE TABLE best_verified ("
     "  mode smallint NOT NULL,"
     "  name text NOT NULL,"
     "  score integer NOT NULL,"
     "  player_character smallint NOT NULL,"
     "  score_id bigint NOT NULL REFERENCES scores(id),"
     "  PRIMARY KEY (mode, name));"
     "CREATE INDEX best_verified_order ON best_verified (mode, score DESC, score_id);"
     "CREATE FUNCTION korva_raise_best_verified() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
     "  INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best_verified.score"
     "   OR (excluded.score = best_verified.score AND excluded.score_id < best_verified.score_id);"
     "  RETURN NULL;"
     " END $body$;"
     "CREATE TRIGGER scores_raise_best_verified AFTER UPDATE OF verified ON scores FOR EACH ROW"
     " WHEN (NEW.verified AND NOT OLD.verified AND NOT NEW.hidden)"
     " EXECUTE FUNCTION korva_raise_best_verified();"},
};

// ?N is SQLite's numbered parameter; $N there would be a named one,
// numbered by first appearance.
std::string ForSqlite(const char* sql) {
    std::string out;
    for (const char* p = sql; *p != '\0'; ++p) {
        out += (*p == '$' && std::isdigit(static_cast<unsigned char>(p[1])) != 0) ? '?' : *p;
    }
    return out;
}

}  // namespace

const Statement& StatementFor(StatementId id) { return kStatements[size_t(id)]; }

int StatementCount() { return int(sizeof kStatements / sizeof kStatements[0]); }

const char* StatementText(StatementId id, Dialect dialect) {
    static const auto sqlite = [] {
        std::array<std::string, sizeof kStatements / sizeof kStatements[0]> texts;
        for (size_t i = 0; i < texts.size(); ++i) texts[i] = ForSqlite(kStatements[i].sql);
        return texts;
    }();
    const Statement& statement = StatementFor(id);
    if (dialect == Dialect::Postgres) return statement.postgres != nullptr ? statement.postgres : statement.sql;
    return sqlite[size_t(id)].c_str();
}

const Migration* Migrations(int& count) {
    count = int(sizeof kMigrations / sizeof kMigrations[0]);
    return kMigrations;
}

int CurrentSchemaVersion() {
    int count = 0;
    return Migrations(count)[count - 1].version;
}
