#!/usr/bin/env bash
# Requests per second of the demo course server on 127.0.0.1, measured by wrk
# in a second process with a bounded load (few connections, a short duration):
#   1. GET /api/college/featured_courses with 30, 1,000 and 100,000 courses
#      (--seed-courses), each side by side with hello_server, cpp-httplib answering
#      with the very same body; RUNS runs each, min / median / max.
#   2. GET /api/college/purchase_lesson/<id>, every request a new purchase in
#      lesson order for one of many bench users (refusals are counted apart).
# Prints "featured_courses_N: R.RRx >=0.80" per size and "purchases: R.RRx >=0.60" (HTTP
# purchases against purchase_bench's plain SQLite loop), and exits non-zero when a step
# fails. COLLEGE_BENCH_SMOKE=1 runs each step once, small and short; STEPS names the
# steps to run ("lists purchases", the default, or either alone).
# Usage: bench/server_rps.sh [build dir]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/default}
SERVER=$BUILD/server/college-server
HELLO=$BUILD/bench/hello_server
PLAIN=$BUILD/bench/purchase_bench
if [ -n "${COLLEGE_BENCH_SMOKE:-}" ] && [ "${COLLEGE_BENCH_SMOKE}" != 0 ]; then
    COURSE_COUNTS=${COURSE_COUNTS:-30} RUNS=${RUNS:-1} DURATION=${DURATION:-1s} USERS=${USERS:-4}
fi
COURSE_COUNTS=${COURSE_COUNTS-30 1000 100000}
RUNS=${RUNS:-3}
CONFIG=config/server-demo.json
DURATION=${DURATION:-3s}
THREADS=${THREADS:-2}
CONNECTIONS=${CONNECTIONS:-8}
USERS=${USERS:-400}  # enough that none runs out of lessons to buy within DURATION
STEPS=${STEPS:-lists purchases}
case " $STEPS " in *" lists "*) ;; *) COURSE_COUNTS="" ;; esac

command -v wrk >/dev/null || { echo "server_rps: wrk is not installed (./run setup)" >&2; exit 2; }
[ -x "$SERVER" ] || { echo "server_rps: $SERVER not built (./run build)" >&2; exit 2; }

[ -x "$HELLO" ] || { echo "server_rps: $HELLO not built (./run build)" >&2; exit 2; }
[ -x "$PLAIN" ] || { echo "server_rps: $PLAIN not built (./run build)" >&2; exit 2; }

WORK=$(mktemp -d)
SERVER_PID=""
HELLO_PID=""
stop() {
    local pid=$1
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
cleanup() {
    stop "$SERVER_PID"
    stop "$HELLO_PID"
    rm -rf "$WORK"
}
trap cleanup EXIT

# wait_ready FILE: until the program writing FILE printed READY.
wait_ready() {
    for _ in $(seq 1200); do
        grep -q '^READY$' "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# start_server DB [seed options]: sets SERVER_PID and BASE.
start_server() {
    local db=$1
    shift
    "$SERVER" --port 0 --tls-port 0 --db "$db" --data-dir "$WORK" --config "$CONFIG" "$@" \
        >"$WORK/stdout" 2>"$WORK/stderr" &
    SERVER_PID=$!
    wait_ready "$WORK/stdout" || { echo "server_rps: server did not start" >&2; cat "$WORK/stderr" >&2; exit 1; }
    BASE=http://127.0.0.1:$(sed -n 's/^PORT //p' "$WORK/stdout")
}

# Requests per second of one wrk run; fails when wrk fails, sees errors or answers
# other than 2xx.
rps() {
    local out
    out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" "$@") || { echo "server_rps: wrk failed: $out" >&2; return 1; }
    if grep -q -e '^  Non-2xx or 3xx responses' -e '^  Socket errors' <<<"$out"; then
        echo "server_rps: failed requests against $*:" >&2
        echo "$out" >&2
        return 1
    fi
    local rate
    rate=$(sed -n 's/^Requests\/sec: *//p' <<<"$out")
    [ -n "$rate" ] || { echo "server_rps: no rate from wrk: $out" >&2; return 1; }
    echo "$rate"
}

# min / median / max of the numbers given.
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.0f / %.0f / %.0f", v[1], m, v[NR] }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

FIGURES=()
[ -z "$COURSE_COUNTS" ] || echo "== GET /api/college/featured_courses against hello_server with the same body ($THREADS threads, $CONNECTIONS connections, $DURATION, $RUNS runs; requests/s min / median / max)"
for courses in $COURSE_COUNTS; do
    start_server "$WORK/scale-$courses.db" --seed-courses "$courses"
    # The very bytes the server sends, compressed as it compresses them.
    curl -sf -H 'Accept-Encoding: gzip' -D "$WORK/headers" -o "$WORK/body" "$BASE/api/college/featured_courses"
    type=$(tr -d '\r' <"$WORK/headers" | sed -n 's/^[Cc]ontent-[Tt]ype: *//p')
    encoding=$(tr -d '\r' <"$WORK/headers" | sed -n 's/^[Cc]ontent-[Ee]ncoding: *//p')
    "$HELLO" "$WORK/body" "$type" $encoding >"$WORK/hello.out" 2>&1 &
    HELLO_PID=$!
    wait_ready "$WORK/hello.out" || { echo "server_rps: hello_server did not start" >&2; exit 1; }
    HELLO_BASE=http://127.0.0.1:$(sed -n 's/^PORT //p' "$WORK/hello.out")
    app=() hello=()
    for _ in $(seq "$RUNS"); do
        rate=$(rps -H 'Accept-Encoding: gzip' "$BASE/api/college/featured_courses") || exit 1
        app+=("$rate")
        rate=$(rps -H 'Accept-Encoding: gzip' "$HELLO_BASE/api/college/featured_courses") || exit 1
        hello+=("$rate")
    done
    ratio=$(awk -v a="$(median "${app[@]}")" -v h="$(median "${hello[@]}")" 'BEGIN { printf "%.2f", (h > 0 ? a / h : 0) }')
    printf '%7s courses: featured_courses %s   hello_server %s   %sx\n' "$courses" "$(spread "${app[@]}")" "$(spread "${hello[@]}")" "$ratio"
    FIGURES+=("featured_courses_$courses: ${ratio}x >=0.80")
    stop "$HELLO_PID"; HELLO_PID=""
    stop "$SERVER_PID"; SERVER_PID=""
done
if [ -n "$COURSE_COUNTS" ]; then echo; fi
case " $STEPS " in *" purchases "*) ;; *) printf '%s\n' "${FIGURES[@]}"; exit 0 ;; esac

start_server "$WORK/bench.db"

# One session per bench user, each with points enough for every lesson.
REWARD_SECRET=$(sed -n 's/.*"rewardSecret": *"\([^"]*\)".*/\1/p' "$CONFIG")
: >"$WORK/sessions"
for i in $(seq "$USERS"); do
    token=$("$SERVER" mint-token --provider facebook --sub "bench-$i" --config "$CONFIG")
    data=$(curl -sf -X POST "$BASE/api/auth/fblogin" --data-urlencode "fbtoken=$token" | sed -n 's/.*"data":"\([0-9x-]*\)".*/\1/p')
    session=$("$SERVER" decode-payload --payload "$data" --config "$CONFIG" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
    uid=$(curl -sf -H "Authorization: Bearer $session" "$BASE/api/profile" | sed -n 's/.*"uid":\([0-9]*\).*/\1/p')
    [ -n "$session" ] && [ -n "$uid" ] || { echo "server_rps: bench user $i could not sign in" >&2; exit 1; }
    curl -sf -X POST "$BASE/demo/reward" -H "X-Demo-Secret: $REWARD_SECRET" \
        -d "uid=$uid" -d points=100000 -d source=bench -d "tid=bench-$i" >/dev/null \
        || { echo "server_rps: the points of bench user $i were refused" >&2; exit 1; }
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

echo "== GET /api/college/purchase_lesson/<id> ($USERS users, $THREADS threads, $CONNECTIONS connections, $DURATION)"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" -s "$WORK/purchase.lua" "$BASE/" | tee "$WORK/purchase.txt"
# Refusals (a user who owns every lesson) are answers; broken connections are not.
if grep -q -e '^  Socket errors' "$WORK/purchase.txt"; then
    echo "server_rps: purchase requests failed" >&2
    exit 1
fi

BOUGHT=$(sqlite3 "$WORK/bench.db" "SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id WHERE u.sub LIKE 'bench-%'" 2>/dev/null || echo "?")
SECONDS_RUN=${DURATION%s}
echo
echo "purchase_lesson:  $(sed -n 's/^Requests\/sec: *//p' "$WORK/purchase.txt") requests/s, $BOUGHT lessons bought" \
     "(about $((BOUGHT / SECONDS_RUN)) purchases/s)"
if grep -q 'purchase refused' "$WORK/stderr"; then
    echo "purchase refusals by reason:"
    grep 'purchase refused' "$WORK/stderr" | sed 's/.*): //' | sort | uniq -c
fi
[ "$BOUGHT" -gt 0 ] 2>/dev/null || { echo "server_rps: no lesson was bought" >&2; exit 1; }
if [ "$BOUGHT" -ge $((USERS * LESSONS)) ]; then
    echo "server_rps: every bench user bought every lesson before the end: the rate is a floor (raise USERS)"
fi

# The floor: SQLite's own rate for the same writes, in a plain transaction loop.
"$PLAIN" --benchmark_filter='^BM_PlainSqliteSameWrites/' --benchmark_format=json >"$WORK/plain.json" 2>"$WORK/plain.err" \
    || { echo "server_rps: purchase_bench failed" >&2; cat "$WORK/plain.err" >&2; exit 1; }
PLAIN_RATE=$(sed -n 's/.*"items_per_second": *\([0-9.e+]*\).*/\1/p' "$WORK/plain.json" | head -1)
[ -n "$PLAIN_RATE" ] || { echo "server_rps: no rate from purchase_bench" >&2; exit 1; }
PURCHASE_RATIO=$(awk -v b="$BOUGHT" -v s="$SECONDS_RUN" -v p="$PLAIN_RATE" 'BEGIN { printf "%.2f", (p > 0 ? b / s / p : 0) }')
echo "plain SQLite loop: $(printf '%.0f' "$PLAIN_RATE") purchases/s"
FIGURES+=("purchases: ${PURCHASE_RATIO}x >=0.60")
echo
printf '%s\n' "${FIGURES[@]}"
