#!/usr/bin/env bash
# Retraces the show misses under DOSBox at a range of fixed cycle settings: RETRACER.EXE over a
# run with two tune switches, a menu walk and Esc, timed on the PC's interval timer. A benchmark,
# never a gate: DOSBox runs in real time, so each setting takes about ten seconds.
#   bench/dos/missed-retraces.sh build/hosts/dos/RETRACER.EXE [CYCLES...]
set -euo pipefail
exe=$(realpath "$1"); shift
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(30000 15000 10000 8000 6000 5000 4000 3000)
. "$(dirname "$0")/../../tests/dos/dosbox.sh"

keys=1:down,200:enter,300:down,301:down,302:down,500:enter,620:up,700:esc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/RETRACER.EXE"
printf '%8s  %6s  %6s  %11s  %-30s  %s\n' cycles passes missed overrunning "longest pass (% of a retrace," \
    "the first overrunning passes"
printf '%38s  %-30s  %s\n' "" "after retrace N)" "(after retraces)"
for cycles in "${settings[@]}"; do
    rm -f "$work/PASSES.TXT"
    dosbox_config "$work" "$cycles" "RETRACER /KEYS $keys > NUL"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
        dosbox -conf "$work/dosbox.conf" -noconsole > "$work/dosbox.out" 2>&1
    [ -s "$work/PASSES.TXT" ] || fail "no PASSES.TXT at $cycles cycles"
    value() { sed -n "s/^$1 //p" "$work/PASSES.TXT"; }
    printf '%8s  %6s  %6s  %11s  %-30s  %s\n' "$cycles" "$(value passes)" "$(value 'missed retraces')" \
        "$(value 'overrunning passes')" "$(value 'longest pass percent of a retrace') %, $(value 'longest pass after retrace')" \
        "$(value 'first overrunning passes after retraces')"
done
