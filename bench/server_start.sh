# Sourced by the bench scripts: starts and stops one korvamoss-server whose
# output goes to $WORK/out, keeping its id in $pid for the caller's trap.
# The port it picked is read from its first line into $PORT.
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
