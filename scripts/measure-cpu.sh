#!/usr/bin/env bash
# Measures the processor time the window host takes while it shows the show, as a share of one
# core, under a virtual X display (or the current one with --here): once without an audio device
# (the picture alone; SDL is given an audio driver that does not exist, so the show runs silent)
# and once with SDL's dummy audio driver, which takes the sound as a device would (the picture
# and the sound). Each is measured RUNS times; the median is printed with the spread. The runs
# with sound also report the device's latency (RETRACE_AUDIO_STATS): the medians of the runs' mean
# and largest latency.
#   scripts/measure-cpu.sh [--here] [SECONDS] [RUNS]   (default 20 s a run, after 3 s of warm-up; 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
here=false
[ "${1:-}" = "--here" ] && { here=true; shift; }
seconds=${1:-20}
runs=${2:-3}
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

ticks() { awk '{ print $14 + $15 }' "/proc/$show_pid/stat"; }
hz=$(getconf CLK_TCK)

# One run with the given SDL audio driver: the share of a core, in per cent.
run() {
    SDL_AUDIODRIVER=$1 RETRACE_AUDIO_STATS=1 "$retrace" >/dev/null 2>>"$work/stats" &
    show_pid=$!
    local window
    window=$(timeout 30 xdotool search --sync --name '^Retrace$' | head -1)
    sleep 3   # start-up is not what is measured
    local t0 s0 t1 s1
    t0=$(ticks); s0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks); s1=$(date +%s.%N)
    xdotool windowfocus --sync "$window" key Escape
    wait "$show_pid"
    show_pid=""
    awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.2f\n", 100 * t / hz / (s1 - s0) }'
}

for variant in "picture alone:retrace-no-such-driver" "picture and sound:dummy"; do
    : >"$work/stats"
    shares=$(for _ in $(seq "$runs"); do run "${variant#*:}"; done | sort -n)
    echo "$shares" | awk -v name="${variant%%:*}" -v s="$seconds" \
        '{ v[NR] = $1 } END { printf "retrace, %s: median %.2f%% of one core (%.2f..%.2f, %d runs of %d s)\n", name, v[int((NR + 1) / 2)], v[1], v[NR], NR, s }'
done
# The stats line of each run with sound: "... latency mean M ms, max X ms".
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", v[int((NR + 1) / 2)] }'; }
latency() { sed -n "s/.*latency mean \([0-9.]*\) ms, max \([0-9.]*\) ms.*/\\$1/p" "$work/stats" | median; }
if [ -s "$work/stats" ]; then
    echo "retrace, sound latency: median mean $(latency 1) ms, median largest $(latency 2) ms ($runs runs)"
fi
