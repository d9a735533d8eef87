#!/usr/bin/env bash
# The built packages extracted into a temporary root: the installed server runs with the
# packaged unit's command line and settings, answers /healthz, and the installed app walks
# the demo road against it, finding its own installed settings.
#
#   InstalledPackagesTest.sh PACKAGES_DIR
set -euo pipefail
packages=$1

fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/college-packages.XXXXXX")
server_pid=""
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

debs=("$packages"/college_*.deb "$packages"/college-server_*.deb "$packages"/college-buildtools_*.deb)
root=$work/root
for deb in "${debs[@]}"; do
    [ -f "$deb" ] || fail "no package $deb"
    dpkg-deb -x "$deb" "$root"
done

unit=$root/lib/systemd/system/college-server.service
[ -f "$unit" ] || fail "the server package holds no systemd unit"
grep -qx 'Type=notify' "$unit" || fail "the unit is not Type=notify"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$exec_start" ] || fail "the unit has no ExecStart"

# The unit's command line as systemd would run it, moved into the root: %d is the
# credentials folder (the packaged /etc/college here), the state folder is the root's, and
# the ports are free ones.
state=$root/var/lib/college
mkdir -p "$state"
read -ra words <<<"$exec_start"
argv=()
for ((i = 0; i < ${#words[@]}; i++)); do
    word=${words[i]}
    word=${word//%d/$root/etc/college}
    word=${word//\/var\/lib\/college/$state}
    [ "$word" = /usr/bin/college-server ] && word=$root/usr/bin/college-server
    argv+=("$word")
    if [ "$word" = --port ] || [ "$word" = --tls-port ]; then
        argv+=(0)
        i=$((i + 1))
    fi
done
[ "${argv[0]}" = "$root/usr/bin/college-server" ] || fail "ExecStart runs ${words[0]}, not the packaged server"

# Run from a folder with no config/ of its own: only the given settings count.
cd "$work"
"${argv[@]}" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 200); do
    grep -q '^READY' "$work/server.out" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q '^READY' "$work/server.out" || { cat "$work/server.log" >&2; fail "the installed server did not start"; }
grep -q "settings" "$work/server.log" && fail "the server looked for settings of its own instead of the packaged ones"
port=$(awk '$1 == "PORT" { print $2 }' "$work/server.out")
tls_port=$(awk '$1 == "TLS_PORT" { print $2 }' "$work/server.out")
cert=$(awk '$1 == "CERT" { print $2 }' "$work/server.out")
case "$cert" in "$state"/*) ;; *) fail "the certificate $cert is outside the state folder" ;; esac
[ -f "$state/college.db" ] || fail "no database in the state folder"

health=$(curl -sS --max-time 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/healthz") || fail "/healthz did not answer"
[ "$health" = 200 ] || fail "/healthz answered $health"

metrics=$(curl -sS --max-time 5 "http://127.0.0.1:$port/metrics") || fail "/metrics did not answer"
grep -q '^college_http_requests_total{method="GET",route="/healthz",status="200"} 1$' <<<"$metrics" ||
    fail "/metrics does not count the /healthz request"

# The installed app, with no --config: it reads share/college/demo.json of its own install.
app=$root/usr/bin/college
script=$root/usr/share/doc/college/examples/walkthrough.script
[ -f "$script" ] || fail "the app package holds no walkthrough"
features=$("$app" --features)
shots=()
[[ " $features " == *" renderer "* ]] && { mkdir -p "$work/shots"; shots=(--screenshots "$work/shots"); }
status=0
timeout 120 "$app" --headless --server "http://127.0.0.1:$port" --geolocation-host "127.0.0.1:$tls_port" \
    --ca-file "$cert" --data-dir "$work/app-data" --script "$script" "${shots[@]}" \
    --log-file "$work/app.log" --log-level debug >"$work/app.out" 2>"$work/app.err" || status=$?
if [ "$status" != 0 ]; then
    tail -n 30 "$work/app.out" "$work/app.err" >&2
    tail -n 20 "$work/server.log" >&2
    fail "the installed app's walk exited $status"
fi
grep -q "settings from" "$work/app.err" && fail "the app read settings outside its install"

kill "$server_pid"
wait "$server_pid" || fail "the installed server did not stop cleanly on SIGTERM"
server_pid=""

# Every request of the walk was logged under a route pattern of the server's own, with
# the id its reply carried.
requests=$(grep -cE '^(GET|POST) /[^ ]* [0-9]{3} [0-9]+\.[0-9]{3}ms [0-9]+B id=[0-9a-f]{16}$' "$work/server.log" || true)
[ "$requests" -gt 50 ] || fail "only $requests request lines in the server's log"
grep -E '^(GET|POST) unmatched ' "$work/server.log" && fail "the walk asked for a path the server does not route"

# No log of the walk holds a credential or a user's own data: the settings' secrets, a
# session token (64 hexadecimal digits), an identity token (a JSON Web Token), a bearer
# header, or any e-mail address or mobile number the database now holds.
logs=("$work/server.log" "$work/app.log" "$work/app.err" "$work/app.out")
[ -s "$work/server.log" ] && [ -s "$work/app.log" ] || fail "the walk left no logs to check"
forbidden=()
while IFS= read -r value; do
    [ -n "$value" ] && forbidden+=("$value")
done < <(sed -n 's/^ *"\(loginPayloadKey\|providerSecret\|rewardSecret\)": *"\([^"]*\)".*/\2/p' "$root/etc/college/server.json"
         sqlite3 "$state/college.db" "SELECT email FROM users WHERE email <> '' UNION SELECT mobile FROM users WHERE mobile <> ''")
[ ${#forbidden[@]} -ge 6 ] || fail "found only ${#forbidden[@]} secrets, e-mails and numbers to look for"
for value in "${forbidden[@]}"; do
    if grep -rnF -- "$value" "${logs[@]}" >"$work/found"; then
        head -n 3 "$work/found" >&2
        fail "a log holds a secret, an e-mail address or a mobile number"
    fi
done
for pattern in '[0-9a-fA-F]{64}' 'eyJ[A-Za-z0-9_-]{8,}' 'Bearer [^ (]'; do
    if grep -rnE -- "$pattern" "${logs[@]}" >"$work/found"; then
        head -n 3 "$work/found" >&2
        fail "a log holds a token ($pattern)"
    fi
done
echo "installed packages: the server started from the unit's command line, answered /healthz, and the app walked the demo road"
