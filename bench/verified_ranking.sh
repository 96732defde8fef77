#!/bin/bash
# ranking.cgi with 1,000,000 verified records, verified list against the full
# list, on loopback with wrk:
#   bench/verified_ranking.sh [path/to/korvamoss-server] [seconds] [sqlite]
# Each store is seeded with 1,000,000 registrations (50,000 names, both
# modes; the schema's trigger keeps each name's best as they go in), every
# one verified as replay.cgi leaves it: the flag on the record, its press
# figures in verified_games, and each name's best verified score in
# best_verified (here the name's best, as every record is verified). wrk
# runs 2 threads and 16 keep-alive connections against ranking.cgi?mode=0,
# first with --verified-only, then without. Only 127.0.0.1 is contacted; everything runs for a bounded time.
set -e
. "$(dirname "$0")/server_start.sh"
start_server() {  # start_server DB [options...]
  local db=$1; shift
  start_server_with 300 --db "$db" --access-log off "$@"
}
run_wrk() {  # run_wrk LABEL PORT
  echo "== $1: ranking.cgi?mode=0, 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
  wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency "http://127.0.0.1:$2/product/qz41/ranking.cgi?mode=0"
}

# RANDOM_SCORE differs: SQLite's random() is an integer, PostgreSQL's a
# fraction; TRUE is VERIFIED's spelling; TICKET_ID makes 16 bytes of an id.
seed() {  # seed RANDOM_SCORE TRUE TICKET_ID
  cat <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO scores (name, mode, score, frame_count, player_character, verified)
SELECT 'p' || (i % 50000), i % 2, $1, i, (i / 2) % 2, $2 FROM n;
INSERT INTO verified_games (ticket_id, score_id, name, mode, score, frame_count, player_character, presses,
  shortest_interval, verified_at)
SELECT $3, id, name, mode, score, frame_count, player_character, 300, 8, 1700000000 FROM scores;
INSERT INTO best_verified (mode, name, score, player_character, score_id)
SELECT mode, name, score, player_character, score_id FROM best;
SQL
}

echo "seeding 1,000,000 verified records (SQLite)"
start_server "$WORK/ranking.db"
stop_server
sqlite3 "$WORK/ranking.db" "BEGIN; $(seed "abs(random() % 200000)" 1 "CAST(printf('%016d', id) AS BLOB)") COMMIT; ANALYZE;"
start_server "$WORK/ranking.db" --verified-only
run_wrk "SQLite, --verified-only" "$PORT"
stop_server
start_server "$WORK/ranking.db"
run_wrk "SQLite, every record" "$PORT"
stop_server

[ "$3" = sqlite ] && exit 0

echo "seeding 1,000,000 verified records (PostgreSQL)"
read -r pg_dir pg_uri < <("$ROOT/deploy/scratch-postgres" start)
start_server "$pg_uri"
stop_server
psql -q "$pg_uri" -c "BEGIN; $(seed "floor(random() * 200000)::int" true "decode(md5(id::text), 'hex')" | sed 's/WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)/WITH n(i) AS (SELECT generate_series(1, 1000000))/') COMMIT;" -c "ANALYZE"
start_server "$pg_uri" --verified-only
run_wrk "PostgreSQL, --verified-only" "$PORT"
stop_server
start_server "$pg_uri"
run_wrk "PostgreSQL, every record" "$PORT"
stop_server
# Any "Non-2xx or 3xx responses" line above means that run is not a clean figure.
