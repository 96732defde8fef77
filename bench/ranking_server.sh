#!/bin/bash
# Load test of the ranking server on loopback with wrk:
#   bench/ranking_server.sh [path/to/korvamoss-server] [seconds]
# Seeds a scratch database with 100,000 scores (5,000 names, both modes),
# then measures ranking.cgi and register.cgi (every register request a new
# record). Only 127.0.0.1 is contacted; everything runs for a bounded time.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER=${1:-$ROOT/build/server/korvamoss-server}
SECONDS_PER_RUN=${2:-10}
WORK=$(mktemp -d)
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$WORK"' EXIT

start_server() {
  "$SERVER" --port 0 --db "$WORK/ranking.db" > "$WORK/out" &
  pid=$!
  for _ in $(seq 50); do
    PORT=$(sed -n 's/.*http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/out")
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  echo "server did not start" >&2
  exit 1
}

# Let the server lay out its schema, then fill it directly (one transaction
# instead of 100,000 synchronous registrations).
start_server
kill -TERM $pid; wait $pid
sqlite3 "$WORK/ranking.db" <<'SQL'
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO scores (name, mode, score, frame_count, player_character)
SELECT 'p' || (i % 5000), i % 2, abs(random() % 200000), i, (i / 2) % 2 FROM n;
INSERT INTO best (mode, name, score, player_character, score_id)
SELECT mode, name, score, player_character, id FROM (
  SELECT *, row_number() OVER (PARTITION BY mode, name ORDER BY score DESC, id) AS r FROM scores)
WHERE r = 1;
COMMIT;
SQL
echo "stored scores: $(sqlite3 "$WORK/ranking.db" 'SELECT count(*) FROM scores')"

# Fresh records for register.cgi: name "b" + number, frame count = number.
/usr/bin/python3 - "$WORK/records.txt" <<'PY'
import base64, struct, sys
with open(sys.argv[1], "w") as f:
    for i in range(200000):
        raw = ("b%d" % i).encode().ljust(8, b"\0") + struct.pack("<iIBB", i % 99991, i, i % 2, (i // 2) % 2)
        f.write(base64.urlsafe_b64encode(raw).decode() + "\n")
PY
cat > "$WORK/register.lua" <<LUA
local records = {}
for line in io.lines("$WORK/records.txt") do records[#records + 1] = line end
local threads = 0
function setup(thread) thread:set("offset", threads * 100000); threads = threads + 1 end
local n = 0
function request()
  n = n + 1
  return wrk.format("GET", "/product/qz41/register.cgi?data=" .. records[(offset + n - 1) % #records + 1])
end
LUA

start_server
echo "== ranking.cgi?mode=0, 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency "http://127.0.0.1:$PORT/product/qz41/ranking.cgi?mode=0"
echo "== register.cgi (new record each request), 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency -s "$WORK/register.lua" "http://127.0.0.1:$PORT"
echo "stored scores after: $(sqlite3 "$WORK/ranking.db" 'SELECT count(*) FROM scores')"
curl -s "http://127.0.0.1:$PORT/product/qz41/ranking.cgi?mode=0" | head -3
