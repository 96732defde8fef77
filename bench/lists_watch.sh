#!/bin/bash
# lists.cgi with 1,000,000 verified games and 10,000 daily games, and
# watch.cgi, on SQLite, on loopback with wrk:
#   bench/lists_watch.sh [path/to/korvamoss-server] [seconds]
# The store is seeded as replay.cgi leaves it: 1,000,000 kept replays (small
# bodies; the lists never read them), each its own name's best (500,000
# names per mode, so the verified list is as long as it can be; scores in
# steps of ten up to 50,000, 5,000 of them, as a game's are), and 10,000
# daily games today (5,000 per mode), with the lists' sizes kept by their
# triggers as the rows go in (with their entries per score, from which a
# place is counted); one kept replay has a 3,000-byte body and a
# gzip copy for watch.cgi. wrk runs 2 threads and 16 keep-alive
# connections against each request below. Only 127.0.0.1 is contacted;
# everything runs for a bounded time.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER=$(realpath "${1:-$ROOT/build/server/korvamoss-server}")
SECONDS_PER_RUN=${2:-10}
WORK=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$ROOT/bench/server_start.sh"
run_wrk() {  # run_wrk LABEL TARGET [HEADER]
  echo "== $1, 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
  if [ -n "$3" ]; then
    wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency -H "$3" "http://127.0.0.1:$PORT$2"
  else
    wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency "http://127.0.0.1:$PORT$2"
  fi
}

DAY=$(date -u +%F)
echo "seeding 1,000,000 verified games and 10,000 daily games (SQLite)"
start_server_with 300 --db "$WORK/ranking.db" --access-log off
stop_server
# One 3,000-byte body gzips to a few hundred bytes: a replay is mostly
# repeated press records.
BODY=$(head -c 3000 /dev/zero | tr '\0' 'k' | xxd -p | tr -d '\n')
GZIP=$(head -c 3000 /dev/zero | tr '\0' 'k' | gzip -9n | xxd -p | tr -d '\n')
sqlite3 "$WORK/ranking.db" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO kept_replays (id, name, mode, score, player_character, verified_at, body, gzip)
SELECT 'r' || i, 'p' || (i / 2), i % 2, 10 + 10 * (abs(random()) % 5000), i % 2, 1700000000 + i, randomblob(64), X''
FROM n;
INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id)
SELECT mode, name, score, player_character, seq, id FROM kept_replays;
INSERT INTO daily_tickets (ticket_id, day, mode, public_key, committed)
SELECT randomblob(16), '$DAY', mode, randomblob(32), 1 FROM kept_replays WHERE seq <= 10000;
INSERT INTO daily_games (day, mode, public_key, name, score, player_character, seq, replay_id)
SELECT '$DAY', mode, randomblob(32), name, score, player_character, seq, id FROM kept_replays WHERE seq <= 10000;
UPDATE kept_replays SET body = X'$BODY', gzip = X'$GZIP' WHERE id = 'r7';
COMMIT;
ANALYZE;
SQL
sqlite3 "$WORK/ranking.db" "SELECT list, entries FROM list_sizes ORDER BY list;"
# A name far down each list: its place counts the entries above it.
LOW_VERIFIED=$(sqlite3 "$WORK/ranking.db" "SELECT name FROM best_kept WHERE mode = 0 ORDER BY score, seq DESC LIMIT 1;")
LOW_DAILY=$(sqlite3 "$WORK/ranking.db" "SELECT name FROM daily_games WHERE mode = 0 ORDER BY score, seq DESC LIMIT 1;")

start_server_with 300 --db "$WORK/ranking.db" --access-log off
curl -s "http://127.0.0.1:$PORT/product/qz41/lists.cgi?mode=0&list=verified&name=$LOW_VERIFIED" | tail -1
run_wrk "lists.cgi, verified list (top ten and total)" "/product/qz41/lists.cgi?mode=0&list=verified"
run_wrk "lists.cgi, verified list, with the place of the last of 500,000" \
  "/product/qz41/lists.cgi?mode=0&list=verified&name=$LOW_VERIFIED"
run_wrk "lists.cgi, today's daily list" "/product/qz41/lists.cgi?mode=0&list=daily&date=$DAY"
run_wrk "lists.cgi, today's daily list, with the place of the last of 5,000" \
  "/product/qz41/lists.cgi?mode=0&list=daily&date=$DAY&name=$LOW_DAILY"
run_wrk "watch.cgi, 3,000 bytes" "/product/qz41/watch.cgi?id=r7"
run_wrk "watch.cgi, its gzip copy" "/product/qz41/watch.cgi?id=r7" "Accept-Encoding: gzip"
stop_server
# Any "Non-2xx or 3xx responses" line above means that run is not a clean figure.
