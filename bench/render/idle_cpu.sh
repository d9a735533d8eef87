#!/usr/bin/env bash
# CPU time of `college --window` sitting idle for 10 seconds on a private Xvfb display
# (1 second with COLLEGE_BENCH_SMOKE=1).
#   bench/render/idle_cpu.sh [BUILD_DIR]
# The app points at a closed loopback port: its start-up requests fail at once, its
# toasts fade, and then nothing changes. Prints the CPU seconds used over the idle span.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
college=$build/shell/college
[ -x "$college" ] || { echo "idle_cpu: $college is missing; build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "idle_cpu: Xvfb is not installed (./run setup)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/college-idle.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x1400x24 -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"

DISPLAY=$display "$college" --window --server http://127.0.0.1:9 --data-dir "$work/data" >"$work/out" 2>&1 &
app_pid=$!

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
settle=4 idle=10
if [ -n "${COLLEGE_BENCH_SMOKE:-}" ] && [ "${COLLEGE_BENCH_SMOKE}" != 0 ]; then settle=1 idle=1; fi
sleep "$settle"  # start-up, failed requests, toasts fading
kill -0 "$app_pid" 2>/dev/null || { echo "idle_cpu: college exited:" >&2; cat "$work/out" >&2; exit 1; }
before=$(ticks)
start=$(date +%s.%N)
sleep "$idle"
after=$(ticks)
end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
    cpu = t / hz; wall = e - s;
    printf "idle window: %.3f s CPU over %.2f s wall = %.2f%%\n", cpu, wall, 100 * cpu / wall }'
