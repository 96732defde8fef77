#!/bin/bash
# Load test of the ranking server on loopback with wrk:
#   bench/ranking_server.sh [path/to/korvamoss-server] [seconds] [sqlite]
# (a third argument "sqlite" stops after the first set-up)
# Three set-ups, each seeded with 100,000 scores (5,000 names, both modes):
#   1. one instance on SQLite;
#   2. one instance on a scratch PostgreSQL 15;
#   3. two instances on that PostgreSQL behind nginx (deploy/loopback-stack,
#      its per-client limits taken out, since all of wrk is one client).
# Each runs ranking.cgi?mode=0, then register.cgi with a new record on every
# request. The instances trust 127.0.0.1 as a proxy and wrk sends a
# different X-Real-IP with each registration, so the per-address budget
# (1/s, burst 10) does not turn the measurement into one of 429 answers.
# Only 127.0.0.1 is contacted; everything runs for a bounded time.
set -e
. "$(dirname "$0")/server_start.sh"
start_server() {  # start_server DB
  start_server_with 100 --db "$1" --trust-proxy 127.0.0.1 --access-log off
}

# Fresh records for register.cgi: name "b" + number, frame count = number.
/usr/bin/python3 - "$WORK/records.txt" <<'PY'
import base64, struct, sys
with open(sys.argv[1], "w") as f:
    for i in range(400000):
        raw = ("b%d" % i).encode().ljust(8, b"\0") + struct.pack("<iIBB", i % 99991, i, i % 2, (i // 2) % 2)
        f.write(base64.urlsafe_b64encode(raw).decode() + "\n")
PY
cat > "$WORK/register.lua" <<LUA
local records = {}
for line in io.lines("$WORK/records.txt") do records[#records + 1] = line end
local threads = 0
function setup(thread) thread:set("offset", threads * 200000); threads = threads + 1 end
local n = 0
function request()
  n = n + 1
  local i = offset + n
  local ip = string.format("10.%d.%d.%d", math.floor(i / 65536) % 256, math.floor(i / 256) % 256, i % 256)
  return wrk.format("GET", "/product/qz41/register.cgi?data=" .. records[(i - 1) % #records + 1],
                    {["X-Real-IP"] = ip})
end
LUA

run_wrk() {  # run_wrk LABEL PORT
  echo "== $1: ranking.cgi?mode=0, 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
  wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency "http://127.0.0.1:$2/product/qz41/ranking.cgi?mode=0"
  echo "== $1: register.cgi (new record each request), 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
  wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" --latency -s "$WORK/register.lua" "http://127.0.0.1:$2"
}

# RANDOM_SCORE differs: SQLite's random() is an integer, PostgreSQL's a fraction.
seed_scores() {  # seed_scores RANDOM_SCORE
  echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO scores (name, mode, score, frame_count, player_character)
SELECT 'p' || (i % 5000), i % 2, $1, i, (i / 2) % 2 FROM n;"
}
SQLITE_SCORE="abs(random() % 200000)"
PG_SCORE="floor(random() * 200000)::int"
# ANALYZE: a bulk load leaves the planner without statistics until
# autovacuum comes round, and the top ten would be sorted instead of read
# off its index.
# The schema's trigger keeps each name's best as the rows go in.
SEED_BEST=""

# 1. SQLite. The server lays out its schema, then the seed goes in directly
# (one transaction instead of 100,000 synchronous registrations).
start_server "$WORK/ranking.db"
stop_server
sqlite3 "$WORK/ranking.db" "BEGIN; $(seed_scores "$SQLITE_SCORE") $SEED_BEST COMMIT;"
start_server "$WORK/ranking.db"
run_wrk "SQLite, one instance" "$PORT"
stop_server

[ "$3" = sqlite ] && exit 0

# 2. PostgreSQL, one instance.
read -r pg_dir pg_uri < <("$ROOT/deploy/scratch-postgres" start)
start_server "$pg_uri"
stop_server
psql -q "$pg_uri" -c "BEGIN; $(seed_scores "$PG_SCORE") $SEED_BEST COMMIT;" -c "ANALYZE"
start_server "$pg_uri"
run_wrk "PostgreSQL, one instance" "$PORT"
stop_server
"$ROOT/deploy/scratch-postgres" stop "$pg_dir"; pg_dir=""

# 3. Two instances on PostgreSQL behind nginx.
stack=$(KORVA_SERVER="$SERVER" KORVA_STACK_CLIENT_LIMITS=off "$ROOT/deploy/loopback-stack" up)
. "$stack/stack.env"
psql -q "$PG_URI" -c "BEGIN; $(seed_scores "$PG_SCORE") $SEED_BEST COMMIT;" -c "ANALYZE"
run_wrk "PostgreSQL, two instances behind nginx" "$NGINX_PORT"
echo "stored scores after: $(psql -tA "$PG_URI" -c 'SELECT count(*) FROM scores')"
# Any "Non-2xx or 3xx responses" line above means that run is not a clean figure.
