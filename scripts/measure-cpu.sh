#!/usr/bin/env bash
# Measures the processor time the window host takes while it shows the show, as a share of one
# core, under a virtual X display (or the current one with --here).
#   scripts/measure-cpu.sh [--here] [SECONDS]   (default 20 s, after 3 s of warm-up)
set -euo pipefail
cd "$(dirname "$0")/.."
here=false
[ "${1:-}" = "--here" ] && { here=true; shift; }
seconds=${1:-20}
retrace=${RETRACE:-build/hosts/sdl/retrace}
[ -x "$retrace" ] || { echo "build first: $retrace is missing"; exit 1; }

xvfb_pid=""
show_pid=""
work=$(mktemp -d)
cleanup() {
    [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ! $here; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

"$retrace" >/dev/null &
show_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Retrace$' | head -1)
sleep 3   # start-up is not what is measured

ticks() { awk '{ print $14 + $15 }' "/proc/$show_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" \
    'BEGIN { printf "retrace used %.2f%% of one core over %.1f s\n", 100 * t / hz / (s1 - s0), s1 - s0 }'

xdotool windowfocus --sync "$window" key Escape
wait "$show_pid"
show_pid=""
