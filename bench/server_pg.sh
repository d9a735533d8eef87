#!/usr/bin/env bash
# The demo course server on PostgreSQL against SQLite and against PostgreSQL's
# own rate for the same statements, on this machine:
#   featured_courses (a read) and purchase_lesson (a transaction that locks the
#   buyer's row) through 1, 2 and 4 college-server processes on one PostgreSQL
#   database, wrk driving each process with a bounded load; the same routes on
#   SQLite (one process); pgbench running the routes' statements with a custom
#   script and as many clients as the servers have connections.
# PostgreSQL runs from a temporary folder on a Unix socket only, with its
# default durability (fsync on), and is stopped at the end.
# pgbench runs as many threads as clients (up to the cores). Prints each ratio as
# "NAME: R.RRx -" (no goal is set for these) and exits non-zero when a step fails.
# COLLEGE_BENCH_SMOKE=1 runs one process, a few users, one second each.
# Usage: bench/server_pg.sh [build dir]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/default}
SERVER=$BUILD/server/college-server
CONFIG=config/server-demo.json
if [ -n "${COLLEGE_BENCH_SMOKE:-}" ] && [ "${COLLEGE_BENCH_SMOKE}" != 0 ]; then
    DURATION=${DURATION:-1s} USERS=${USERS:-16} PROCESSES=${PROCESSES:-1}
fi
DURATION=${DURATION:-3s}
CONNECTIONS=${CONNECTIONS:-8}   # wrk connections per server process, and its database pool
USERS=${USERS:-256}
PROCESSES=${PROCESSES:-"1 2 4"}

command -v wrk >/dev/null || { echo "server_pg: wrk is not installed (./run setup)" >&2; exit 2; }
[ -x "$SERVER" ] || { echo "server_pg: $SERVER not built (./run build)" >&2; exit 2; }
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$PGBIN/initdb" ] || { echo "server_pg: PostgreSQL is not installed (./run setup)" >&2; exit 2; }

WORK=$(mktemp -d /tmp/college-pgbench.XXXXXX)
chmod 755 "$WORK"
PIDS=()
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    [ -d "$WORK/data" ] && (cd "$WORK" && as_owner "$PGBIN/pg_ctl" -D "$WORK/data" -m fast -w stop >/dev/null 2>&1) || true
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir "$WORK/pg"
[ "$(id -u)" -eq 0 ] && chown nobody "$WORK/pg"
cd "$WORK"
as_owner "$PGBIN/initdb" -D "$WORK/pg/data" -U college --auth=trust -E UTF8 --no-locale >"$WORK/initdb.log" 2>&1
mv "$WORK/pg/data" "$WORK/data" 2>/dev/null || true
as_owner "$PGBIN/pg_ctl" -D "$WORK/data" -l "$WORK/pg/postgres.log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories='$WORK/pg' -c max_connections=200" start >/dev/null
cd - >/dev/null
PSQL=("$PGBIN/psql" -h "$WORK/pg" -U college -X -q -v ON_ERROR_STOP=1)
"${PSQL[@]}" -d postgres -c "CREATE DATABASE college"
ADDRESS="postgresql://college@/college?host=$WORK/pg"

# Sessions of the bench users, their digests in the database. A user's token is a
# random prefix and the user's number (64 hex digits in all), so pgbench can name the token of any user and
# look its session up by digest as the server does.
: >"$WORK/sessions"
: >"$WORK/users.sql"
NOW=$(date +%s) # sessions expire: they start now
PREFIX=$(openssl rand -hex 28)
for i in $(seq "$USERS"); do
    token=$(printf '%s%08x' "$PREFIX" "$i")
    digest=$(printf %s "$token" | sha256sum | cut -d' ' -f1)
    echo "$token" >>"$WORK/sessions"
    echo "INSERT INTO users (provider, sub, name, email, points, created_at) VALUES ('facebook', 'bench-$i', 'bench', 'b@x', 100000000, 0);" >>"$WORK/users.sql"
    echo "INSERT INTO sessions (token_hash, user_id, created_at) SELECT '$digest', id, $NOW FROM users WHERE sub = 'bench-$i';" >>"$WORK/users.sql"
done

start_servers() { # count address prefix
    local count=$1 address=$2 prefix=$3
    PORTS=()
    for n in $(seq "$count"); do
        "$SERVER" --port 0 --tls-port 0 --db "$address" --db-pool "$CONNECTIONS" --data-dir "$WORK" --config "$CONFIG" \
            >"$WORK/$prefix$n.out" 2>"$WORK/$prefix$n.err" &
        PIDS+=($!)
        for _ in $(seq 200); do grep -q '^READY$' "$WORK/$prefix$n.out" 2>/dev/null && break; sleep 0.05; done
        grep -q '^READY$' "$WORK/$prefix$n.out" || { echo "server_pg: server did not start" >&2; cat "$WORK/$prefix$n.err" >&2; exit 1; }
        PORTS+=("$(sed -n 's/^PORT //p' "$WORK/$prefix$n.out")")
    done
}
stop_servers() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    PIDS=()
}

# One wrk per process, all at once; the sum of their rates.
drive() { # name lua-or-path
    local name=$1 target=$2 total=0 i=0
    for port in "${PORTS[@]}"; do
        i=$((i + 1))
        if [ "$target" = purchase ]; then
            sed "s/@PART@/$i/; s/@PARTS@/${#PORTS[@]}/" "$WORK/purchase.lua.in" >"$WORK/purchase$i.lua"
            wrk -t2 -c"$CONNECTIONS" -d"$DURATION" -s "$WORK/purchase$i.lua" "http://127.0.0.1:$port/" >"$WORK/$name$i.txt" &
        else
            wrk -t2 -c"$CONNECTIONS" -d"$DURATION" "http://127.0.0.1:$port$target" >"$WORK/$name$i.txt" &
        fi
    done
    wait $(jobs -p | grep -v -x -F "$(printf '%s\n' "${PIDS[@]}")" || true) 2>/dev/null || true
    for n in $(seq "$i"); do
        rate=$(sed -n 's/^Requests\/sec: *//p' "$WORK/$name$n.txt")
        if [ -z "$rate" ] || grep -q '^  Socket errors' "$WORK/$name$n.txt"; then
            echo "server_pg: wrk against process $n failed:" >&2
            cat "$WORK/$name$n.txt" >&2
            exit 1
        fi
        total=$(awk -v a="$total" -v b="${rate:-0}" 'BEGIN { printf "%.1f", a + b }')
    done
    echo "$total"
}

# Each wrk takes its share of the users; each user buys lessons in id order
# (which is lesson order) from the first lesson of a course of its own, so
# buyers spread over the courses as real ones do.
write_purchase_script() { # lesson-count course-starts
cat >"$WORK/purchase.lua.in" <<LUA
local starts = { $2 }
local lessons = $1
local sessions = {}
local n = 0
for line in io.lines("$WORK/sessions") do
    n = n + 1
    if n % @PARTS@ == @PART@ - 1 then sessions[#sessions + 1] = line end
end
local next_id = 0
function setup(thread) thread:set("first", next_id); next_id = next_id + 1 end
function init(args)
    mine = {}
    for i = first + 1, #sessions, 2 do mine[#mine + 1] = sessions[i] end
    counter = 0
    checked = first ~= 0
end
function request()
    if not checked then checked = true; return wrk.format("GET", "/api/college/topics") end
    local k = counter % #mine
    local user = mine[k + 1]
    local lesson = (starts[(k % #starts) + 1] - 1 + math.floor(counter / #mine)) % lessons + 1
    counter = counter + 1
    return wrk.format("GET", "/api/college/purchase_lesson/" .. lesson, { ["Authorization"] = "Bearer " .. user })
end
LUA
}

purchases_pg() { "${PSQL[@]}" -d college -At -c "SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id WHERE u.sub LIKE 'bench-%'"; }
reset_pg() { "${PSQL[@]}" -d college -c "DELETE FROM lesson_purchases p USING users u WHERE u.id = p.user_id AND u.sub LIKE 'bench-%'"; }
SECONDS_RUN=${DURATION%s}

# SQLite, one process.
start_servers 1 "$WORK/bench.db" sqlite
sqlite3 "$WORK/bench.db" <"$WORK/users.sql"
write_purchase_script "$(sqlite3 "$WORK/bench.db" 'SELECT MAX(id) FROM lessons')" \
    "$(sqlite3 "$WORK/bench.db" 'SELECT MIN(id) FROM lessons GROUP BY course_id ORDER BY course_id' | paste -sd,)"
SQLITE_READ=$(drive sqlite-read /api/college/featured_courses)
drive sqlite-buy purchase >/dev/null || exit 1
SQLITE_BOUGHT=$(sqlite3 "$WORK/bench.db" "SELECT COUNT(*) FROM lesson_purchases p JOIN users u ON u.id = p.user_id WHERE u.sub LIKE 'bench-%'")
SQLITE_BUY=$(awk -v b="$SQLITE_BOUGHT" -v s="$SECONDS_RUN" 'BEGIN { printf "%.1f", b / s }')
stop_servers

# PostgreSQL's own rate for the routes' statements (measured beside each row below).
start_servers 1 "$ADDRESS" seed
stop_servers
"${PSQL[@]}" -d college -f "$WORK/users.sql"
LESSONS=$("${PSQL[@]}" -d college -At -c "SELECT MAX(id) FROM lessons")
write_purchase_script "$LESSONS" \
    "$("${PSQL[@]}" -d college -At -c 'SELECT MIN(id) FROM lessons GROUP BY course_id ORDER BY course_id' | paste -sd,)"
cat >"$WORK/featured.sql" <<'SQL'
SELECT c.id, c.topic_id, c.name, c.description, c.picture, c.exam_price, c.certificate_price, c.exam_certificat_price FROM courses c WHERE c.featured = 1 ORDER BY c.id;
SQL
# The statements of one lesson purchase as the server runs them: the session looked up
# by its digest, then in one transaction the buyer's row locked, the lesson read, the
# ownership and earlier-lesson checks, the charge, the purchase and the course's sales.
# A random user buys a random lesson: the writes of a purchase unless the user owns the
# lesson already, when it ends after the checks as the server's refusal does.
cat >"$WORK/purchase.sql" <<SQL
\set n random(1, $USERS)
\set lid random(1, $LESSONS)
SELECT user_id AS uid FROM sessions WHERE token_hash = encode(sha256(convert_to('$PREFIX' || lpad(to_hex(:n::integer), 8, '0'), 'UTF8')), 'hex') AND created_at > 0
\gset
BEGIN;
SELECT points FROM users WHERE id = :uid FOR UPDATE;
SELECT course_id, price, sort_order FROM lessons WHERE id = :lid
\gset
SELECT COUNT(*) AS owned FROM lesson_purchases WHERE user_id = :uid AND lesson_id = :lid
\gset
SELECT COUNT(*) AS missing FROM lessons l WHERE l.course_id = :course_id AND l.sort_order < :sort_order AND NOT EXISTS (SELECT 1 FROM lesson_purchases p WHERE p.user_id = :uid AND p.lesson_id = l.id)
\gset
\if :owned = 0
UPDATE users SET points = points - :price WHERE id = :uid AND points >= :price;
INSERT INTO lesson_purchases (user_id, lesson_id, price, created_at) VALUES (:uid, :lid, :price, 0);
UPDATE courses SET sales = sales + 1 WHERE id = :course_id;
\endif
COMMIT;
SQL
CORES=$(nproc)
pgbench_tps() { # script clients
    local threads=$2 out
    [ "$threads" -gt "$CORES" ] && threads=$CORES
    out=$("$PGBIN/pgbench" -h "$WORK/pg" -U college -n -M prepared -c "$2" -j "$threads" -T "$SECONDS_RUN" -f "$1" college 2>&1) \
        || { echo "server_pg: pgbench failed on $1: $out" >&2; return 1; }
    local tps
    tps=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' <<<"$out" | head -1)
    [ -n "$tps" ] || { echo "server_pg: no rate from pgbench on $1: $out" >&2; return 1; }
    echo "$tps"
}
reset_pg

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
FIGURES=()
echo "== college-server on PostgreSQL and SQLite ($CONNECTIONS connections per process, $DURATION each, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-34s %12s %12s\n' "" "featured/s" "purchases/s"
printf '%-34s %12s %12s\n' "SQLite, 1 process" "$SQLITE_READ" "$SQLITE_BUY"
for count in $PROCESSES; do
    start_servers "$count" "$ADDRESS" "pg$count-"
    READ=$(drive "pg$count-read" /api/college/featured_courses)
    drive "pg$count-buy" purchase >/dev/null || exit 1
    BOUGHT=$(purchases_pg)
    BUY=$(awk -v b="$BOUGHT" -v s="$SECONDS_RUN" 'BEGIN { printf "%.1f", b / s }')
    stop_servers
    reset_pg
    [ "$count" = 1 ] && { READ1=$READ; BUY1=$BUY; }
    # PostgreSQL alone with as many clients as the servers have connections.
    PGB_READ=$(pgbench_tps "$WORK/featured.sql" $((count * CONNECTIONS))) || exit 1
    PGB_BUY=$(pgbench_tps "$WORK/purchase.sql" $((count * CONNECTIONS))) || exit 1
    reset_pg
    printf '%-34s %12.1f %12.1f\n' "pgbench, $((count * CONNECTIONS)) clients" "$PGB_READ" "$PGB_BUY"
    printf '%-34s %12s %12s   vs SQLite %s / %s, vs pgbench %s / %s, vs 1 process %s / %s\n' \
        "PostgreSQL, $count process(es)" "$READ" "$BUY" \
        "$(ratio "$READ" "$SQLITE_READ")" "$(ratio "$BUY" "$SQLITE_BUY")" \
        "$(ratio "$READ" "$PGB_READ")" "$(ratio "$BUY" "$PGB_BUY")" \
        "$(ratio "$READ" "$READ1")" "$(ratio "$BUY" "$BUY1")"
    FIGURES+=("pg_featured_${count}_processes_vs_pgbench: $(ratio "$READ" "$PGB_READ")x -"
              "pg_purchases_${count}_processes_vs_pgbench: $(ratio "$BUY" "$PGB_BUY")x -")
done
echo
printf '%s\n' "${FIGURES[@]}"
