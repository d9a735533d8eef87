#!/usr/bin/env bash
# The app's main job: start the demo course server on free loopback ports with a fresh
# database, walk the app through it (headless without a display, in a window with one),
# print what happened at each step, and stop the server.
#
#   scripts/demo.sh [--headless] [--keep] [--script FILE] [--set NAME=VALUE]...
#
# --keep leaves the temporary folder (database, trace, screenshots) in place; --set hands
# a setting to the app (--set fontScale=1.3 walks through with larger text).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${COLLEGE_PRESET:-default}
college=build/$preset/shell/college
server=build/$preset/server/college-server
script=scripts/walkthrough.script
force_headless=0
keep=0
settings=()
while [ $# -gt 0 ]; do
    case "$1" in
        --headless) force_headless=1 ;;
        --keep) keep=1 ;;
        --script) script=$2; shift ;;
        --set) settings+=(--set "$2"); shift ;;
        *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

for program in "$college" "$server"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program is missing; build first (./run build)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/college-demo.XXXXXX")
server_pid=""
stop_server() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    server_pid=""
}
finish() {
    stop_server
    if [ "$keep" = 1 ]; then
        echo "demo: kept $work"
    elif [ -n "${shots:-}" ] && [ -d "$shots" ] && [ -n "$(ls -A "$shots" 2>/dev/null)" ]; then
        # The pictures are the point of a run without a display: keep them, drop the rest.
        rm -rf "$work/server-data" "$work/app-data" "$work"/*.db*
        echo "demo: screenshots in $shots"
    else
        rm -rf "$work"
    fi
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "demo: starting college-server with a fresh database in $work"
"$server" --db "$work/college.db" --port 0 --tls-port 0 --config config/server-demo.json \
    --data-dir "$work/server-data" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!

ready=0
for _ in $(seq 1 200); do
    if grep -q '^READY' "$work/server.out" 2>/dev/null; then ready=1; break; fi
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.05
done
if [ "$ready" != 1 ]; then
    echo "demo: college-server did not start:" >&2
    cat "$work/server.log" >&2 || true
    exit 1
fi
port=$(awk '$1 == "PORT" { print $2 }' "$work/server.out")
tls_port=$(awk '$1 == "TLS_PORT" { print $2 }' "$work/server.out")
cert=$(awk '$1 == "CERT" { print $2 }' "$work/server.out")
echo "demo: server on http://127.0.0.1:$port (geolocation on https://127.0.0.1:$tls_port)"
# The server's own warning: the demo accepts tokens the demo secrets sign.
grep 'DEMO MODE' "$work/server.log" | sed 's/^/demo: server: /' || true

app_args=(--config config/demo.json --server "http://127.0.0.1:$port"
          --geolocation-host "127.0.0.1:$tls_port" --ca-file "$cert"
          --data-dir "$work/app-data" --trace "$work/trace.jsonl" "${settings[@]}")

features=$("$college" --features)
status=0
if [ "$force_headless" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ " $features " == *" window "* ]]; then
    echo "demo: opening the window (close it to end the demo)"
    "$college" --window "${app_args[@]}" || status=$?
else
    shots=""
    if [[ " $features " == *" renderer "* ]]; then
        shots="$work/screenshots"
        mkdir -p "$shots"
        app_args+=(--screenshots "$shots")
    fi
    echo "demo: walking through $script headless"
    echo
    "$college" --headless "${app_args[@]}" --script "$script" --narrate || status=$?
    echo
fi

stop_server
if [ "$status" = 0 ]; then
    requests=$(grep -c '"kind":"request"' "$work/trace.jsonl" || true)
    toasts=$(grep -c '"kind":"toast"' "$work/trace.jsonl" || true)
    echo "demo: done: $requests requests, $toasts toasts (--keep keeps the trace)"
else
    echo "demo: the walkthrough failed (exit $status); server log:" >&2
    tail -n 20 "$work/server.log" >&2 || true
    keep=1
fi
exit "$status"
