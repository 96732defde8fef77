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
    // With the kept replay of the name's best verified game when that is
    // this score (the product page's link to watch it; ranking.cgi shows
    // nothing of it).
    {StatementId::Top, "top",
     "SELECT b.name, b.score, b.player_character, CASE WHEN s.verified THEN 1 ELSE 0 END,"
     " (SELECT k.replay_id FROM best_kept k WHERE k.mode = b.mode AND k.name = b.name AND k.score = b.score)"
     " FROM best b JOIN scores s ON s.id = b.score_id"
     " WHERE b.mode = $1 ORDER BY b.score DESC, b.score_id ASC LIMIT 10",
     nullptr},
    // Each name's best verified record, kept as records are verified (the
    // trigger of schema step 4), so the list reads ten rows; equal scores by
    // registration order as in the full list.
    {StatementId::TopVerified, "top_verified",
     "SELECT v.name, v.score, v.player_character, 1,"
     " (SELECT k.replay_id FROM best_kept k WHERE k.mode = v.mode AND k.name = v.name AND k.score = v.score)"
     " FROM best_verified v WHERE v.mode = $1 AND v.score > 0 ORDER BY v.score DESC, v.score_id ASC LIMIT 10",
     nullptr},
    {StatementId::MarkVerified, "mark_verified",
     "UPDATE scores SET verified = TRUE WHERE " KORVA_RECORD_MATCH " AND player_character = $5", nullptr},
    {StatementId::FindVerified, "find_verified",
     "SELECT CASE WHEN verified THEN 1 ELSE 0 END FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5",
     nullptr},

    // A ranked game's verification is one transaction: the ticket is spent
    // (ForgetTickets, UseTicket), the name bound (BindNameKey) when it is
    // free, the record marked and its figures kept (MarkVerifiedByKey,
    // AddVerifiedGame) when the name is the ticket's key's, and the name's
    // last verified game noted (TouchNameKey). The record is $1..$5 and the
    // ticket's key $6. PostgreSQL needs the types of the values it inserts;
    // SQLite would take BYTEA for a number.
    //
    // A name is bound only while its game's record is on file, within the
    // block's daily budget ($8 the block, $9 a day ago, $10 its budget) and
    // the global hourly one ($11 an hour ago, $12 its budget); a binding
    // that saw no verified game since $13 has lapsed and goes to the new
    // key. $7 is now.
    // Instances sharing a PostgreSQL database count the binding budgets in
    // transactions of their own (READ COMMITTED): without one lock, two of
    // them could each see room for the last name. Taken only when the name
    // ($1) is not already this key's ($2), so a returning player's games do
    // not queue; held to the transaction's end. SQLite has one writer.
    {StatementId::LockBindings, "lock_bindings", "SELECT 1 WHERE $1 IS NOT NULL OR $2 IS NOT NULL",
     "SELECT pg_advisory_xact_lock(7210901)"
     " WHERE NOT EXISTS (SELECT 1 FROM name_keys WHERE name = $1 AND public_key = $2)"},
    {StatementId::BindNameKey, "bind_name_key",
     "INSERT INTO name_keys (name, public_key, bound_at, block, last_verified_at) SELECT $1, $6, $7, $8, $7"
     " WHERE EXISTS (SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5)"
     " AND (SELECT count(*) FROM name_keys WHERE block = $8 AND bound_at >= $9) < $10"
     " AND (SELECT count(*) FROM name_keys WHERE bound_at >= $11) < $12"
     " ON CONFLICT (name) DO UPDATE SET public_key = excluded.public_key, bound_at = excluded.bound_at,"
     " block = excluded.block, last_verified_at = excluded.last_verified_at"
     " WHERE name_keys.last_verified_at < $13 AND name_keys.public_key <> excluded.public_key",
     "INSERT INTO name_keys (name, public_key, bound_at, block, last_verified_at)"
     " SELECT CAST($1 AS TEXT), CAST($6 AS BYTEA), CAST($7 AS BIGINT), CAST($8 AS TEXT), CAST($7 AS BIGINT)"
     " WHERE EXISTS (SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5)"
     " AND (SELECT count(*) FROM name_keys WHERE block = $8 AND bound_at >= CAST($9 AS BIGINT)) < CAST($10 AS BIGINT)"
     " AND (SELECT count(*) FROM name_keys WHERE bound_at >= CAST($11 AS BIGINT)) < CAST($12 AS BIGINT)"
     " ON CONFLICT (name) DO UPDATE SET public_key = excluded.public_key, bound_at = excluded.bound_at,"
     " block = excluded.block, last_verified_at = excluded.last_verified_at"
     " WHERE name_keys.last_verified_at < CAST($13 AS BIGINT) AND name_keys.public_key <> excluded.public_key"},
    // No row: the name is free (or its binding lapsed before $3); 1: bound
    // to this key; 0: to another.
    {StatementId::NameKeyOf, "name_key_of",
     "SELECT CASE WHEN public_key = $2 THEN 1 ELSE 0 END FROM name_keys"
     " WHERE name = $1 AND last_verified_at >= CAST($3 AS BIGINT)",
     nullptr},
    {StatementId::TouchNameKey, "touch_name_key",
     "UPDATE name_keys SET last_verified_at = CAST($3 AS BIGINT) WHERE name = $1 AND public_key = $2", nullptr},
    // Spent tickets are kept for their lifetime only; an older one is
    // refused for its age before it gets here.
    {StatementId::ForgetTickets, "forget_tickets", "DELETE FROM tickets_used WHERE issued < CAST($1 AS BIGINT)",
     nullptr},
    // Changes one row the first time a ticket is spent, on any instance.
    {StatementId::UseTicket, "use_ticket",
     "INSERT INTO tickets_used (ticket_id, issued) VALUES ($1, CAST($2 AS BIGINT)) ON CONFLICT DO NOTHING", nullptr},
    {StatementId::TicketSpent, "ticket_spent", "SELECT 1 FROM tickets_used WHERE ticket_id = $1", nullptr},
    // Never a game that scored nothing: it proves no play.
    {StatementId::MarkVerifiedByKey, "mark_verified_by_key",
     "UPDATE scores SET verified = TRUE WHERE " KORVA_RECORD_MATCH " AND player_character = $5 AND score > 0"
     " AND EXISTS (SELECT 1 FROM name_keys k WHERE k.name = $1 AND k.public_key = $6)",
     nullptr},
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
    // Every ticket dealt to a key ($1: its id $2, issued at $3), kept for a
    // ticket's lifetime. A daily ticket is dealt again under its one id: it
    // counts as dealt when it last was.
    {StatementId::DealTicket, "deal_ticket",
     "INSERT INTO dealt_tickets (ticket_id, public_key, issued) VALUES ($2, $1, CAST($3 AS BIGINT))"
     " ON CONFLICT (ticket_id) DO UPDATE SET issued = excluded.issued",
     nullptr},
    // Another ticket dealt to the key ($1) while the game of ticket $2 was
    // being played (from its issue $3 to its end $4): the player held two
    // deals at once, and this one is void. A daily deal is one deal known to
    // everyone all day, no choice among deals, so it neither voids a game
    // nor is voided (the New Game page asks for the free and the daily
    // tickets at once).
    {StatementId::LatestTicket, "other_deal_in_play",
     "SELECT 1 FROM dealt_tickets d WHERE d.public_key = $1 AND d.ticket_id <> $2"
     " AND d.issued >= CAST($3 AS BIGINT) AND d.issued <= CAST($4 AS BIGINT)"
     " AND NOT EXISTS (SELECT 1 FROM daily_tickets t WHERE t.ticket_id = $2)"
     " AND NOT EXISTS (SELECT 1 FROM daily_tickets t WHERE t.ticket_id = d.ticket_id) LIMIT 1",
     nullptr},
    {StatementId::ForgetDeals, "forget_deals", "DELETE FROM dealt_tickets WHERE issued < CAST($1 AS BIGINT)", nullptr},
    // A commitment ($1 the ticket, $2 its key, $3 its issue, $4 the record,
    // $5 the replay body's SHA-256, $6 now) is kept for its ticket's
    // lifetime; the first one stands.
    {StatementId::ForgetCommitments, "forget_commitments",
     "DELETE FROM commitments WHERE issued < CAST($1 AS BIGINT)", nullptr},
    // A daily ticket is committed once a day, however long after it the
    // player asks for it again: its commitment itself is forgotten after
    // the hour, its daily record is not.
    {StatementId::AddCommitment, "add_commitment",
     "INSERT INTO commitments (ticket_id, public_key, issued, record, replay_hash, committed_at)"
     " SELECT $1, $2, CAST($3 AS BIGINT), $4, $5, CAST($6 AS BIGINT)"
     " WHERE NOT EXISTS (SELECT 1 FROM daily_tickets WHERE ticket_id = $1 AND committed)"
     " ON CONFLICT (ticket_id) DO NOTHING",
     "INSERT INTO commitments (ticket_id, public_key, issued, record, replay_hash, committed_at)"
     " SELECT CAST($1 AS BYTEA), CAST($2 AS BYTEA), CAST($3 AS BIGINT), CAST($4 AS BYTEA), CAST($5 AS BYTEA),"
     " CAST($6 AS BIGINT)"
     " WHERE NOT EXISTS (SELECT 1 FROM daily_tickets WHERE ticket_id = CAST($1 AS BYTEA) AND committed)"
     " ON CONFLICT (ticket_id) DO NOTHING"},
    // 1 when the record ($2) and hash ($3) are the ones on file, 0 when
    // another commitment is; no row when there is none.
    {StatementId::CommitmentOf, "commitment_of",
     "SELECT CASE WHEN record = $2 AND replay_hash = $3 THEN 1 ELSE 0 END, committed_at FROM commitments"
     " WHERE ticket_id = $1",
     nullptr},
    {StatementId::MarkDailyCommitted, "mark_daily_committed",
     "UPDATE daily_tickets SET committed = TRUE WHERE ticket_id = $1", nullptr},
    // The daily ticket of a key, day and mode ($1 its id, $2 the day,
    // $3 the mode, $4 the key); kept for two days, so "played" stands all
    // of its day wherever the player's clock is.
    {StatementId::DealDaily, "deal_daily",
     "INSERT INTO daily_tickets (ticket_id, day, mode, public_key) VALUES ($1, $2, CAST($3 AS INTEGER), $4)"
     " ON CONFLICT (ticket_id) DO NOTHING",
     nullptr},
    {StatementId::ForgetDailyTickets, "forget_daily_tickets", "DELETE FROM daily_tickets WHERE day < $1", nullptr},
    {StatementId::DailyPlayed, "daily_played",
     "SELECT CASE WHEN committed THEN 1 ELSE 0 END FROM daily_tickets WHERE ticket_id = $1", nullptr},
    // A verified game's replay body as posted ($7) and its gzip copy ($8,
    // empty when it would not be smaller), under its opaque id ($1). seq
    // counts verifications: equal scores in a list go by it.
    {StatementId::KeepReplay, "keep_replay",
     "INSERT INTO kept_replays (id, name, mode, score, player_character, verified_at, body, gzip)"
     " VALUES ($1, $2, CAST($3 AS INTEGER), CAST($4 AS INTEGER), CAST($5 AS INTEGER), CAST($6 AS BIGINT), $7, $8)"
     " ON CONFLICT (id) DO NOTHING",
     nullptr},
    // Each name's best verified game per mode, with its replay; equal
    // scores keep the earlier.
    {StatementId::RaiseBestKept, "raise_best_kept",
     "INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id)"
     " SELECT mode, name, score, player_character, seq, id FROM kept_replays WHERE id = $1 AND score > 0"
     " ON CONFLICT (mode, name) DO UPDATE SET score = excluded.score, player_character = excluded.player_character,"
     " seq = excluded.seq, replay_id = excluded.replay_id WHERE excluded.score > best_kept.score",
     nullptr},
    // A verified daily game ($2 its ticket) in its day's list for its mode:
    // once per key and day, and only the mode it was dealt for.
    {StatementId::ListDaily, "list_daily",
     "INSERT INTO daily_games (day, mode, public_key, name, score, player_character, seq, replay_id)"
     " SELECT d.day, d.mode, d.public_key, k.name, k.score, k.player_character, k.seq, k.id"
     " FROM daily_tickets d, kept_replays k WHERE d.ticket_id = $2 AND k.id = $1 AND d.mode = k.mode"
     " AND k.score > 0 ON CONFLICT DO NOTHING",
     nullptr},
    // Entries per list, kept by the lists' triggers: "verified/M" and
    // "daily/YYYY-MM-DD/M".
    {StatementId::ListSize, "list_size", "SELECT entries FROM list_sizes WHERE list = $1", nullptr},
    {StatementId::VerifiedTop, "verified_top",
     "SELECT replay_id, name, score, player_character FROM best_kept WHERE mode = $1"
     " ORDER BY score DESC, seq LIMIT 10",
     nullptr},
    {StatementId::VerifiedOwn, "verified_own",
     "SELECT replay_id, name, score, player_character, seq FROM best_kept WHERE mode = $1 AND name = $2", nullptr},
    // The entries before one ($4 its list): those of higher scores from
    // the list's score counts (kept by its triggers), those of its own score
    // verified earlier from the list's order index, so a place far down
    // costs a row per score above it, not a row per player.
    {StatementId::VerifiedPlace, "verified_place",
     "SELECT (SELECT COALESCE(SUM(entries), 0) FROM list_scores WHERE list = $4 AND score > $2)"
     " + (SELECT count(*) FROM best_kept WHERE mode = $1 AND score = $2 AND seq < $3)",
     nullptr},
    {StatementId::DailyTop, "daily_top",
     "SELECT replay_id, name, score, player_character FROM daily_games WHERE day = $1 AND mode = $2"
     " ORDER BY score DESC, seq LIMIT 10",
     nullptr},
    {StatementId::DailyOwn, "daily_own",
     "SELECT replay_id, name, score, player_character, seq FROM daily_games WHERE day = $1 AND mode = $2"
     " AND name = $3 ORDER BY score DESC, seq LIMIT 1",
     nullptr},
    {StatementId::DailyPlace, "daily_place",
     "SELECT (SELECT COALESCE(SUM(entries), 0) FROM list_scores WHERE list = $5 AND score > $3)"
     " + (SELECT count(*) FROM daily_games WHERE day = $1 AND mode = $2 AND score = $3 AND seq < $4)",
     nullptr},
    {StatementId::WatchReplay, "watch_replay", "SELECT body, gzip FROM kept_replays WHERE id = $1", nullptr},
    // Older than $1, and neither a name's best nor among the top hundred of
    // its day's list (the verified lists' top hundred are names' bests).
    {StatementId::PruneReplays, "prune_replays",
     "DELETE FROM kept_replays WHERE verified_at < CAST($1 AS BIGINT)"
     " AND NOT EXISTS (SELECT 1 FROM best_kept b WHERE b.replay_id = kept_replays.id)"
     " AND NOT EXISTS (SELECT 1 FROM daily_games d WHERE d.replay_id = kept_replays.id"
     "  AND (SELECT count(*) FROM daily_games e WHERE e.day = d.day AND e.mode = d.mode"
     "   AND (e.score > d.score OR (e.score = d.score AND e.seq < d.seq))) < 100)",
     nullptr},
    // The operator's hide, show, delete and ban reach the lists too: a
    // name's best kept game is rebuilt from its kept replays whose record
    // is still verified and shown, and its daily entries whose record is not
    // go (they do not come back with show). A kept replay is matched to its
    // record by name, mode, score and character.
    {StatementId::DropBestKept, "drop_best_kept", "DELETE FROM best_kept WHERE name = $1", nullptr},
    {StatementId::RebuildBestKept, "rebuild_best_kept",
     "INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id)"
     " SELECT k.mode, k.name, k.score, k.player_character, k.seq, k.id FROM kept_replays k"
     " WHERE k.name = $1 AND k.score > 0 AND EXISTS (SELECT 1 FROM scores s WHERE s.name = k.name"
     "  AND s.mode = k.mode AND s.score = k.score AND s.player_character = k.player_character AND s.verified"
     "  AND NOT s.hidden)"
     " AND NOT EXISTS (SELECT 1 FROM kept_replays j WHERE j.name = k.name AND j.mode = k.mode"
     "  AND (j.score > k.score OR (j.score = k.score AND j.seq < k.seq)) AND EXISTS (SELECT 1 FROM scores t"
     "  WHERE t.name = j.name AND t.mode = j.mode AND t.score = j.score AND t.player_character = j.player_character"
     "  AND t.verified AND NOT t.hidden))",
     nullptr},
    {StatementId::DropDailyUnshown, "drop_daily_unshown",
     "DELETE FROM daily_games WHERE name = $1 AND NOT EXISTS (SELECT 1 FROM scores s WHERE s.name = daily_games.name"
     " AND s.mode = daily_games.mode AND s.score = daily_games.score"
     " AND s.player_character = daily_games.player_character AND s.verified AND NOT s.hidden)",
     nullptr},
    {StatementId::Count, "count", "SELECT count(*) FROM scores", nullptr},
    {StatementId::Find, "find", "SELECT 1 FROM scores WHERE " KORVA_RECORD_MATCH " AND player_character = $5",
     nullptr},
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
    // In bulk: every name bound in [$1, $2), or from one block.
    {StatementId::FreeNamesBoundBetween, "free_names_bound_between",
     "DELETE FROM name_keys WHERE bound_at >= CAST($1 AS BIGINT) AND bound_at < CAST($2 AS BIGINT)", nullptr},
    {StatementId::FreeNamesFromBlock, "free_names_from_block", "DELETE FROM name_keys WHERE block = $1", nullptr},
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
    // Fair ranked play. A record is one game's only with its character: the
    // same name, mode, score and frame count under the other character is
    // another record, so a predicted record registered first no longer
    // takes the owner's place. A binding keeps the block it came from and
    // when its name last had a verified game (so it can lapse, and an
    // operator can free a block's names in bulk); a ticket is void when
    // another was dealt to its key while its game was played; and a game that scored nothing is never
    // verified. SQLite cannot change a table's UNIQUE constraint: the table
    // is made again, and the best tables (which point into it, and which
    // follow from it) with it.
    {5,
     "CREATE TABLE scores_keyed ("
     "  id INTEGER PRIMARY KEY,"
     "  name TEXT NOT NULL,"
     "  mode INTEGER NOT NULL,"
     "  score INTEGER NOT NULL,"
     "  frame_count INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL,"
     "  verified INTEGER NOT NULL DEFAULT 0,"
     "  hidden INTEGER NOT NULL DEFAULT 0,"
     "  UNIQUE (name, mode, score, frame_count, player_character));"
     "INSERT INTO scores_keyed (id, name, mode, score, frame_count, player_character, verified, hidden)"
     " SELECT id, name, mode, score, frame_count, player_character, verified AND score > 0, hidden FROM scores;"
     "DROP TABLE best;"
     "DROP TABLE best_verified;"
     "DROP TABLE scores;"
     "ALTER TABLE scores_keyed RENAME TO scores;"
     "CREATE TABLE best ("
     "  mode INTEGER NOT NULL,"
     "  name TEXT NOT NULL,"
     "  score INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL,"
     "  score_id INTEGER NOT NULL REFERENCES scores(id),"
     "  PRIMARY KEY (mode, name)) WITHOUT ROWID;"
     "CREATE INDEX best_order ON best (mode, score DESC, score_id);"
     "CREATE TABLE best_verified ("
     "  mode INTEGER NOT NULL,"
     "  name TEXT NOT NULL,"
     "  score INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL,"
     "  score_id INTEGER NOT NULL REFERENCES scores(id),"
     "  PRIMARY KEY (mode, name)) WITHOUT ROWID;"
     "CREATE INDEX best_verified_order ON best_verified (mode, score DESC, score_id);"
     "INSERT INTO best (mode, name, score, player_character, score_id)"
     " SELECT s.mode, s.name, s.score, s.player_character, s.id FROM scores s"
     " WHERE NOT s.hidden AND NOT EXISTS ("
     "  SELECT 1 FROM scores t WHERE t.name = s.name AND t.mode = s.mode AND NOT t.hidden"
     "  AND (t.score > s.score OR (t.score = s.score AND t.id < s.id)));"
     "INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     " SELECT s.mode, s.name, s.score, s.player_character, s.id FROM scores s"
     " WHERE s.verified AND NOT s.hidden AND NOT EXISTS ("
     "  SELECT 1 FROM scores t WHERE t.name = s.name AND t.mode = s.mode AND t.verified AND NOT t.hidden"
     "  AND (t.score > s.score OR (t.score = s.score AND t.id < s.id)));"
     "CREATE TRIGGER scores_raise_best AFTER INSERT ON scores BEGIN"
     "  INSERT INTO best (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best.score;"
     " END;"
     "CREATE TRIGGER scores_raise_best_verified AFTER UPDATE OF verified ON scores"
     " WHEN NEW.verified AND NOT OLD.verified AND NOT NEW.hidden BEGIN"
     "  INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     "  VALUES (NEW.mode, NEW.name, NEW.score, NEW.player_character, NEW.id)"
     "  ON CONFLICT (mode, name) DO UPDATE SET"
     "   score = excluded.score, player_character = excluded.player_character, score_id = excluded.score_id"
     "  WHERE excluded.score > best_verified.score"
     "   OR (excluded.score = best_verified.score AND excluded.score_id < best_verified.score_id);"
     " END;"
     "ALTER TABLE name_keys ADD COLUMN block TEXT NOT NULL DEFAULT '';"
     "ALTER TABLE name_keys ADD COLUMN last_verified_at INTEGER NOT NULL DEFAULT 0;"
     "UPDATE name_keys SET last_verified_at = bound_at;"
     "CREATE INDEX name_keys_block ON name_keys (block, bound_at);"
     "CREATE INDEX name_keys_bound ON name_keys (bound_at);"
     "CREATE TABLE dealt_tickets (ticket_id BLOB PRIMARY KEY, public_key BLOB NOT NULL, issued INTEGER NOT NULL)"
     " WITHOUT ROWID;"
     "CREATE INDEX dealt_tickets_key ON dealt_tickets (public_key, issued);"
     "CREATE INDEX dealt_tickets_issued ON dealt_tickets (issued);",
     // PostgreSQL changes the constraint in place; the verified best is
     // rebuilt without the games that scored nothing.
     "ALTER TABLE scores DROP CONSTRAINT IF EXISTS scores_name_mode_score_frame_count_key;"
     "ALTER TABLE scores ADD CONSTRAINT scores_record_key UNIQUE (name, mode, score, frame_count, player_character);"
     "UPDATE scores SET verified = false WHERE verified AND score <= 0;"
     "DELETE FROM best_verified;"
     "INSERT INTO best_verified (mode, name, score, player_character, score_id)"
     " SELECT s.mode, s.name, s.score, s.player_character, s.id FROM scores s"
     " WHERE s.verified AND NOT s.hidden AND NOT EXISTS ("
     "  SELECT 1 FROM scores t WHERE t.name = s.name AND t.mode = s.mode AND t.verified AND NOT t.hidden"
     "  AND (t.score > s.score OR (t.score = s.score AND t.id < s.id)));"
     "ALTER TABLE name_keys ADD COLUMN block text NOT NULL DEFAULT '';"
     "ALTER TABLE name_keys ADD COLUMN last_verified_at bigint NOT NULL DEFAULT 0;"
     "UPDATE name_keys SET last_verified_at = bound_at;"
     "CREATE INDEX name_keys_block ON name_keys (block, bound_at);"
     "CREATE INDEX name_keys_bound ON name_keys (bound_at);"
     "CREATE TABLE dealt_tickets (ticket_id bytea PRIMARY KEY, public_key bytea NOT NULL, issued bigint NOT NULL);"
     "CREATE INDEX dealt_tickets_key ON dealt_tickets (public_key, issued);"
     "CREATE INDEX dealt_tickets_issued ON dealt_tickets (issued);"},
    // A ranked game's end committed at once: the record and the SHA-256 of
    // the replay.cgi body to come, per ticket, kept for its lifetime.
    {6,
     "CREATE TABLE commitments (ticket_id BLOB PRIMARY KEY, public_key BLOB NOT NULL, issued INTEGER NOT NULL,"
     "  record BLOB NOT NULL, replay_hash BLOB NOT NULL, committed_at INTEGER NOT NULL) WITHOUT ROWID;"
     "CREATE INDEX commitments_issued ON commitments (issued);",
     "CREATE TABLE commitments (ticket_id bytea PRIMARY KEY, public_key bytea NOT NULL, issued bigint NOT NULL,"
     "  record bytea NOT NULL, replay_hash bytea NOT NULL, committed_at bigint NOT NULL);"
     "CREATE INDEX commitments_issued ON commitments (issued);"},
    // The daily deal and the lists. Daily tickets dealt (id -> day, mode,
    // key, and whether its game was committed); each verified game's replay
    // kept under an opaque id, in verification order (seq); each name's
    // best kept game per mode; each day's verified daily games; and each
    // list's size and its entries per score, kept by triggers, so a list's
    // total reads one row and a place one row per score above it.
    {7,
     "CREATE TABLE daily_tickets (ticket_id BLOB PRIMARY KEY, day TEXT NOT NULL, mode INTEGER NOT NULL,"
     "  public_key BLOB NOT NULL, committed INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
     "CREATE INDEX daily_tickets_day ON daily_tickets (day);"
     "CREATE TABLE kept_replays (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
     "  mode INTEGER NOT NULL, score INTEGER NOT NULL, player_character INTEGER NOT NULL,"
     "  verified_at INTEGER NOT NULL, body BLOB NOT NULL, gzip BLOB NOT NULL);"
     "CREATE INDEX kept_replays_at ON kept_replays (verified_at);"
     "CREATE TABLE best_kept (mode INTEGER NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
     "  player_character INTEGER NOT NULL, seq INTEGER NOT NULL, replay_id TEXT NOT NULL,"
     "  PRIMARY KEY (mode, name)) WITHOUT ROWID;"
     "CREATE INDEX best_kept_order ON best_kept (mode, score DESC, seq);"
     "CREATE INDEX best_kept_replay ON best_kept (replay_id);"
     "CREATE TABLE daily_games (day TEXT NOT NULL, mode INTEGER NOT NULL, public_key BLOB NOT NULL,"
     "  name TEXT NOT NULL, score INTEGER NOT NULL, player_character INTEGER NOT NULL, seq INTEGER NOT NULL,"
     "  replay_id TEXT NOT NULL, PRIMARY KEY (day, mode, public_key)) WITHOUT ROWID;"
     "CREATE INDEX daily_games_order ON daily_games (day, mode, score DESC, seq);"
     "CREATE INDEX daily_games_name ON daily_games (day, mode, name);"
     "CREATE INDEX daily_games_replay ON daily_games (replay_id);"
     "CREATE TABLE list_sizes (list TEXT PRIMARY KEY, entries INTEGER NOT NULL) WITHOUT ROWID;"
     "CREATE TABLE list_scores (list TEXT NOT NULL, score INTEGER NOT NULL, entries INTEGER NOT NULL,"
     "  PRIMARY KEY (list, score)) WITHOUT ROWID;"
     "CREATE TRIGGER best_kept_counted AFTER INSERT ON best_kept BEGIN"
     "  INSERT INTO list_sizes (list, entries) VALUES ('verified/' || NEW.mode, 1)"
     "  ON CONFLICT (list) DO UPDATE SET entries = entries + 1;"
     "  INSERT INTO list_scores (list, score, entries) VALUES ('verified/' || NEW.mode, NEW.score, 1)"
     "  ON CONFLICT (list, score) DO UPDATE SET entries = entries + 1;"
     " END;"
     "CREATE TRIGGER best_kept_uncounted AFTER DELETE ON best_kept BEGIN"
     "  UPDATE list_sizes SET entries = entries - 1 WHERE list = 'verified/' || OLD.mode;"
     "  UPDATE list_scores SET entries = entries - 1 WHERE list = 'verified/' || OLD.mode AND score = OLD.score;"
     " END;"
     "CREATE TRIGGER best_kept_recounted AFTER UPDATE OF score ON best_kept BEGIN"
     "  UPDATE list_scores SET entries = entries - 1 WHERE list = 'verified/' || OLD.mode AND score = OLD.score;"
     "  INSERT INTO list_scores (list, score, entries) VALUES ('verified/' || NEW.mode, NEW.score, 1)"
     "  ON CONFLICT (list, score) DO UPDATE SET entries = entries + 1;"
     " END;"
     "CREATE TRIGGER daily_games_counted AFTER INSERT ON daily_games BEGIN"
     "  INSERT INTO list_sizes (list, entries) VALUES ('daily/' || NEW.day || '/' || NEW.mode, 1)"
     "  ON CONFLICT (list) DO UPDATE SET entries = entries + 1;"
     "  INSERT INTO list_scores (list, score, entries) VALUES ('daily/' || NEW.day || '/' || NEW.mode, NEW.score, 1)"
     "  ON CONFLICT (list, score) DO UPDATE SET entries = entries + 1;"
     " END;"
     "CREATE TRIGGER daily_games_uncounted AFTER DELETE ON daily_games BEGIN"
     "  UPDATE list_sizes SET entries = entries - 1 WHERE list = 'daily/' || OLD.day || '/' || OLD.mode;"
     "  UPDATE list_scores SET entries = entries - 1"
     "   WHERE list = 'daily/' || OLD.day || '/' || OLD.mode AND score = OLD.score;"
     " END;",
     "CREATE TABLE daily_tickets (ticket_id bytea PRIMARY KEY, day text NOT NULL, mode smallint NOT NULL,"
     "  public_key bytea NOT NULL, committed boolean NOT NULL DEFAULT false);"
     "CREATE INDEX daily_tickets_day ON daily_tickets (day);"
     "CREATE TABLE kept_replays (seq bigserial PRIMARY KEY, id text NOT NULL UNIQUE, name text NOT NULL,"
     "  mode smallint NOT NULL, score integer NOT NULL, player_character smallint NOT NULL,"
     "  verified_at bigint NOT NULL, body bytea NOT NULL, gzip bytea NOT NULL);"
     "CREATE INDEX kept_replays_at ON kept_replays (verified_at);"
     "CREATE TABLE best_kept (mode smallint NOT NULL, name text NOT NULL, score integer NOT NULL,"
     "  player_character smallint NOT NULL, seq bigint NOT NULL, replay_id text NOT NULL,"
     "  PRIMARY KEY (mode, name));"
     "CREATE INDEX best_kept_order ON best_kept (mode, score DESC, seq);"
     "CREATE INDEX best_kept_replay ON best_kept (replay_id);"
     "CREATE TABLE daily_games (day text NOT NULL, mode smallint NOT NULL, public_key bytea NOT NULL,"
     "  name text NOT NULL, score integer NOT NULL, player_character smallint NOT NULL, seq bigint NOT NULL,"
     "  replay_id text NOT NULL, PRIMARY KEY (day, mode, public_key));"
     "CREATE INDEX daily_games_order ON daily_games (day, mode, score DESC, seq);"
     "CREATE INDEX daily_games_name ON daily_games (day, mode, name);"
     "CREATE INDEX daily_games_replay ON daily_games (replay_id);"
     "CREATE TABLE list_sizes (list text PRIMARY KEY, entries bigint NOT NULL);"
     "CREATE TABLE list_scores (list text NOT NULL, score integer NOT NULL, entries bigint NOT NULL,"
     "  PRIMARY KEY (list, score));"
     "CREATE FUNCTION korva_count_list() RETURNS trigger LANGUAGE plpgsql AS $body$"
     " DECLARE which text; BEGIN"
     "  IF TG_OP <> 'INSERT' THEN"
     "   IF TG_TABLE_NAME = 'best_kept' THEN which := 'verified/' || OLD.mode;"
     "   ELSE which := 'daily/' || OLD.day || '/' || OLD.mode; END IF;"
     "   UPDATE list_scores SET entries = entries - 1 WHERE list = which AND score = OLD.score;"
     "   IF TG_OP = 'DELETE' THEN UPDATE list_sizes SET entries = entries - 1 WHERE list = which; END IF;"
     "  END IF;"
     "  IF TG_OP <> 'DELETE' THEN"
     "   IF TG_TABLE_NAME = 'best_kept' THEN which := 'verified/' || NEW.mode;"
     "   ELSE which := 'daily/' || NEW.day || '/' || NEW.mode; END IF;"
     "   INSERT INTO list_scores (list, score, entries) VALUES (which, NEW.score, 1)"
     "   ON CONFLICT (list, score) DO UPDATE SET entries = list_scores.entries + 1;"
     "   IF TG_OP = 'INSERT' THEN"
     "    INSERT INTO list_sizes (list, entries) VALUES (which, 1)"
     "    ON CONFLICT (list) DO UPDATE SET entries = list_sizes.entries + 1;"
     "   END IF;"
     "  END IF;"
     "  RETURN NULL;"
     " END $body$;"
     "CREATE TRIGGER best_kept_counted AFTER INSERT OR DELETE OR UPDATE OF score ON best_kept FOR EACH ROW"
     " EXECUTE FUNCTION korva_count_list();"
     "CREATE TRIGGER daily_games_counted AFTER INSERT OR DELETE ON daily_games FOR EACH ROW"
     " EXECUTE FUNCTION korva_count_list();"},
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
