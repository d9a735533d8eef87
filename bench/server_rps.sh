#!/usr/bin/env bash
# Requests per second of the demo course server on 127.0.0.1, measured by wrk
# in a second process with a bounded load (few connections, a short duration):
#   1. GET /api/college/featured_courses
#   2. GET /api/college/purchase_lesson/<id>, every request a new purchase in
#      lesson order for one of many bench users (refusals are counted apart).
# Usage: bench/server_rps.sh [build dir]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/default}
SERVER=$BUILD/server/college-server
CONFIG=config/server-demo.json
DURATION=${DURATION:-3s}
THREADS=${THREADS:-2}
CONNECTIONS=${CONNECTIONS:-8}
USERS=${USERS:-128}

command -v wrk >/dev/null || { echo "server_rps: wrk is not installed (./run setup)" >&2; exit 2; }
[ -x "$SERVER" ] || { echo "server_rps: $SERVER not built (./run build)" >&2; exit 2; }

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

"$SERVER" --port 0 --tls-port 0 --db "$WORK/bench.db" --data-dir "$WORK" --config "$CONFIG" \
    >"$WORK/stdout" 2>"$WORK/stderr" &
SERVER_PID=$!
for _ in $(seq 100); do
    grep -q '^READY$' "$WORK/stdout" 2>/dev/null && break
    sleep 0.1
done
grep -q '^READY$' "$WORK/stdout" || { echo "server_rps: server did not start" >&2; cat "$WORK/stderr" >&2; exit 1; }
PORT=$(sed -n 's/^PORT //p' "$WORK/stdout")
BASE=http://127.0.0.1:$PORT

# One session per bench user, each with points enough for every lesson.
REWARD_SECRET=$(sed -n 's/.*"rewardSecret": *"\([^"]*\)".*/\1/p' "$CONFIG")
: >"$WORK/sessions"
for i in $(seq "$USERS"); do
    token=$("$SERVER" mint-token --provider facebook --sub "bench-$i" --config "$CONFIG")
    data=$(curl -sf -X POST "$BASE/api/auth/fblogin" --data-urlencode "fbtoken=$token" | sed -n 's/.*"data":"\([0-9x-]*\)".*/\1/p')
    session=$("$SERVER" decode-payload --payload "$data" --config "$CONFIG" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
    uid=$(curl -sf -H "Authorization: Bearer $session" "$BASE/api/profile" | sed -n 's/.*"uid":\([0-9]*\).*/\1/p')
    curl -sf -X POST "$BASE/demo/reward" -H "X-Demo-Secret: $REWARD_SECRET" \
        -d "uid=$uid" -d points=100000 -d source=bench >/dev/null
    echo "$session" >>"$WORK/sessions"
done
LESSONS=$(sqlite3 "$WORK/bench.db" 'SELECT COUNT(*) FROM lessons' 2>/dev/null || echo 0)
[ "$LESSONS" -gt 0 ] || LESSONS=200

# Lesson ids ascend in lesson order within each course, so walking ids upwards
# for each user always buys the next lesson in order.
cat >"$WORK/purchase.lua" <<LUA
local sessions = {}
for line in io.lines("$WORK/sessions") do sessions[#sessions + 1] = line end
local next_id = 0
function setup(thread)
    thread:set("first", next_id)
    thread:set("step", $THREADS)
    next_id = next_id + 1
end
function init(args)
    mine = {}
    for i = first + 1, #sessions, step do mine[#mine + 1] = sessions[i] end
    counter = 0
    -- wrk calls request() once on the first thread to check for pipelining;
    -- that call must not use up a purchase.
    checked = first ~= 0
end
function request()
    if not checked then
        checked = true
        return wrk.format("GET", "/api/college/topics")
    end
    local user = mine[(counter % #mine) + 1]
    local lesson = math.floor(counter / #mine) % $LESSONS + 1
    counter = counter + 1
    return wrk.format("GET", "/api/college/purchase_lesson/" .. lesson, { ["Authorization"] = "Bearer " .. user })
end
LUA

curl -sf "$BASE/api/college/featured_courses" >/dev/null
echo "== GET /api/college/featured_courses ($THREADS threads, $CONNECTIONS connections, $DURATION)"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" "$BASE/api/college/featured_courses" | tee "$WORK/list.txt"
echo
echo "== GET /api/college/purchase_lesson/<id> ($USERS users, $THREADS threads, $CONNECTIONS connections, $DURATION)"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" -s "$WORK/purchase.lua" "$BASE/" | tee "$WORK/purchase.txt"

BOUGHT=$(sqlite3 "$WORK/bench.db" "SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id WHERE u.sub LIKE 'bench-%'" 2>/dev/null || echo "?")
SECONDS_RUN=${DURATION%s}
echo
echo "featured_courses: $(sed -n 's/^Requests\/sec: *//p' "$WORK/list.txt") requests/s"
echo "purchase_lesson:  $(sed -n 's/^Requests\/sec: *//p' "$WORK/purchase.txt") requests/s, $BOUGHT lessons bought" \
     "(about $((BOUGHT / SECONDS_RUN)) purchases/s)"
if grep -q 'purchase refused' "$WORK/stderr"; then
    echo "purchase refusals by reason:"
    grep 'purchase refused' "$WORK/stderr" | sed 's/.*): //' | sort | uniq -c
fi
