# Sourced by the bench scripts that run the ranking server, at their top:
# sets ROOT, SERVER (the script's first argument, or the build's server),
# SECONDS_PER_RUN (its second, 10 by default) and a scratch WORK folder, and
# stops on exit whatever the script started and named in $pid (the server),
# $stack (a loopback stack) or $pg_dir (a scratch PostgreSQL).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SERVER=$(realpath "${1:-$ROOT/build/server/korvamoss-server}")
SECONDS_PER_RUN=${2:-10}
WORK=$(mktemp -d)
pid=""
pg_dir=""
stack=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$stack" ] && "$ROOT/deploy/loopback-stack" down "$stack"
  [ -n "$pg_dir" ] && "$ROOT/deploy/scratch-postgres" stop "$pg_dir"
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts one korvamoss-server whose output goes to $WORK/out, keeping its id
# in $pid; the port it picked is read from its first line into $PORT.
start_server_with() {  # start_server_with TENTHS_TO_WAIT SERVER_OPTIONS...
  tries=$1; shift
  "$SERVER" --port 0 "$@" > "$WORK/out" &
  pid=$!
  for _ in $(seq "$tries"); do
    PORT=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/out")
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  echo "server did not start" >&2
  exit 1
}
stop_server() {
  kill -TERM "$pid"; wait "$pid" || true; pid=""
}
