#!/usr/bin/env bash
# A normal client's wait on the demo course server, alone and beside 1,100
# unfinished connections from twenty loopback addresses (127.0.1.2 to .21):
# silent TLS sockets, then request headers trickling in. Each run is CONNECTIONS
# hostile connections, reopened as soon as the server closes them, for SECONDS;
# the last column is the slowest wait over the slowest alone. The goal: every
# request answered, none slower than a second.
# Usage: bench/server_flood.sh [build dir]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/default}
SERVER=$BUILD/server/college-server
CLIENT=$BUILD/bench/flood_client
CONFIG=config/server-demo.json
SECONDS_EACH=${SECONDS_EACH:-5}
CONNECTIONS=${CONNECTIONS:-1100}

[ -x "$SERVER" ] || { echo "server_flood: $SERVER not built (./run build)" >&2; exit 2; }
[ -x "$CLIENT" ] || { echo "server_flood: $CLIENT not built (./run bench)" >&2; exit 2; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# start_server CONFIG: sets SERVER_PID, PORT, TLS_PORT and CERT.
start_server() {
    "$SERVER" --port 0 --tls-port 0 --db "$WORK/flood.db" --data-dir "$WORK" --config "$1" \
        >"$WORK/stdout" 2>"$WORK/stderr" &
    SERVER_PID=$!
    for _ in $(seq 600); do
        grep -q '^READY$' "$WORK/stdout" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^READY$' "$WORK/stdout" || { echo "server_flood: server did not start" >&2; cat "$WORK/stderr" >&2; exit 1; }
    PORT=$(sed -n 's/^PORT //p' "$WORK/stdout")
    TLS_PORT=$(sed -n 's/^TLS_PORT //p' "$WORK/stdout")
    CERT=$(sed -n 's/^CERT //p' "$WORK/stdout")
}

echo "== a normal client beside $CONNECTIONS unfinished connections from 20 addresses (${SECONDS_EACH}s each)"
echo "-- the flood's block at its cap (the settings' defaults)"
start_server "$CONFIG"
"$CLIENT" "$PORT" "$TLS_PORT" "$CERT" "$SECONDS_EACH" "$CONNECTIONS"
kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""

echo "-- the server's total at its cap (1,024 connections, 4,096 per client)"
sed '$ s/}[[:space:]]*$/, "connections": {"maxConnections": 1024, "maxConnectionsPerAddress": 4096}}/' "$CONFIG" >"$WORK/total.json"
start_server "$WORK/total.json"
"$CLIENT" "$PORT" "$TLS_PORT" "$CERT" "$SECONDS_EACH" "$CONNECTIONS"
