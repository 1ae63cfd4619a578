#!/usr/bin/env bash
# Golden runs: fixed runs of retrace-record and retrace-play whose outputs are hashed and compared
# with tests/golden/hashes.txt. A change that is meant to change output refreshes the hashes:
#   tests/golden/golden.sh --refresh build/hosts/recorder/retrace-record build/hosts/play/retrace-play
# and commits them on their own, saying why.
set -euo pipefail
refresh=false
if [ "${1:-}" = "--refresh" ]; then refresh=true; shift; fi
record=$(realpath "$1")
play=$(realpath "$2")
expected="$(dirname "$(realpath "$0")")/hashes.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
cd "$work/out"

# The start-up and thirty seconds of the first tune.
mkdir start
"$record" --frames 2103 --dump 1:start/frame-1.bin --dump 300:start/frame-300.bin \
    --dump 2103:start/frame-2103.bin --opl-log start/opl.log --wav start/sound.wav --vgm start/sound.vgm
# Moving through the menu, two tune switches, and Esc with its closing sequence.
mkdir switches
"$record" --keys 200:down,260:enter,700:down,720:down,740:enter,1200:up,1400:esc \
    --dump 261:switches/frame-261.bin --dump 262:switches/frame-262.bin \
    --dump 745:switches/frame-745.bin --dump 1300:switches/frame-1300.bin \
    --opl-log switches/opl.log --wav switches/sound.wav --vgm switches/sound.vgm > switches/stdout.txt
# Esc read at the keyboard port.
mkdir port
"$record" --keys 500:esc-port --dump 400:port/frame-400.bin --opl-log port/opl.log > port/stdout.txt
# Each built-in tune: its facts and its first twenty seconds.
for k in 0 1 2 3 4 5 6 7 8; do
    mkdir "tune-$k"
    "$play" --builtin "$k" --info > "tune-$k/info.txt"
    "$play" --builtin "$k" --seconds 20 --opl-log "tune-$k/opl.log" --wav "tune-$k/sound.wav" \
        --vgm "tune-$k/sound.vgm"
done

find . -type f | LC_ALL=C sort | sed 's|^\./||' | xargs sha256sum > ../actual.txt
cd ..
if $refresh; then
    cp actual.txt "$expected"
    echo "Golden hashes written to $expected ($(wc -l < actual.txt) files)."
    exit 0
fi
if ! diff -u "$expected" actual.txt; then
    echo "The outputs above differ from the golden runs. If the change is meant to alter output,"
    echo "refresh them with: $0 --refresh RETRACE-RECORD RETRACE-PLAY"
    exit 1
fi
echo "All $(wc -l < actual.txt) golden outputs match."
