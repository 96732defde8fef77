#!/bin/bash
# The ranking server's operational figures on loopback:
#   bench/server_operations.sh [path/to/korvamoss-server] [seconds]
# 1. Throughput of ranking.cgi with the access log on and off (one instance
#    on SQLite, wrk, 2 threads, 16 connections; the log goes to a file).
# 2. One address (127.0.0.1) runs `slowhttptest -B -c 2000` (slow bodies)
#    against replay.cgi through the loopback stack's nginx: Debian's own
#    nginx.conf with the README's sed line and deploy/nginx's site, snippet
#    and conf.d/modules-enabled files. Meanwhile another address
#    (127.0.0.2) asks for ranking.cgi every 100 ms; the share it gets
#    answered 200 is the figure.
# Only 127.0.0.0/8 is contacted; every run is bounded in time.
set -e
. "$(dirname "$0")/server_start.sh"
start_server() {  # start_server ACCESS_LOG
  start_server_with 100 --ops-port off --db "$WORK/ranking.db" --access-log "$1"
}

# The server's own CPU time (user + system, from /proc) per answered
# request: on a 2-core machine wrk takes a core of its own, so requests per
# second swing with whatever else runs, while the CPU a request costs the
# server does not.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
for log in off on off on; do
  start_server "$log"
  echo "== access log $log: ranking.cgi?mode=0, 2 threads, 16 connections, ${SECONDS_PER_RUN}s"
  before=$(cpu_ticks)
  wrk -t2 -c16 -d"${SECONDS_PER_RUN}s" "http://127.0.0.1:$PORT/product/qz41/ranking.cgi?mode=0" > "$WORK/wrk"
  after=$(cpu_ticks)
  grep -E "Requests/sec|Non-2xx" "$WORK/wrk"
  requests=$(sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$WORK/wrk")
  echo "   server CPU per request: $(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$requests" \
    'BEGIN { printf "%.2f", n ? t / hz / n * 1e6 : 0 }') us"
  stop_server
  echo "   log lines written: $(($(wc -l < "$WORK/out") - 1))"
done

stack=$(KORVA_SERVER="$SERVER" "$ROOT/deploy/loopback-stack" up)
. "$stack/stack.env"
echo "== slowhttptest -B -c 2000 from 127.0.0.1 against replay.cgi through nginx (port $NGINX_PORT), 60 s"
slowhttptest -B -c 2000 -r 400 -i 10 -s 8192 -t POST -l 60 -x 24 -p 3 \
  -u "http://127.0.0.1:$NGINX_PORT/product/qz41/replay.cgi" -g -o "$WORK/slow" > "$WORK/slow.log" 2>&1 &
attack=$!
sleep 5
ok=0; total=0
end=$((SECONDS + 50))
while [ $SECONDS -lt $end ]; do
  code=$(curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 --max-time 3 \
    "http://127.0.0.1:$NGINX_PORT/product/qz41/ranking.cgi?mode=0" || true)
  total=$((total + 1))
  [ "$code" = 200 ] && ok=$((ok + 1))
  sleep 0.1
done
wait "$attack" || true
tail -n 12 "$WORK/slow.log" | grep -iE "connected|closed|pending|error|service" || true
echo "   probe from 127.0.0.2: $ok of $total answered 200"
echo "   nginx error.log: $(grep -c 'worker_connections are not enough' "$stack/nginx/logs/error.log" || true) \"worker_connections are not enough\""
